// Encoding of the extended language: operands and data given as
// expressions, constants, layout and strings.
//
// An expression that names a symbol not yet defined is a fixup: it keeps
// the expression, the words it goes into and the use it is put to, and
// waits (in labels) for that symbol; each definition of a label or a
// constant evaluates again what waited for it, until every symbol it names
// is known. One function puts a value to its use, whether it was known at
// once or later, so each range rule and its message exist once.
#pragma once

#include <cstdint>
#include <string_view>

#include "encode/expression.h"
#include "encode/tables.h"

/// The value of a symbol as expressions see it: a constant's value, or a
/// label's address (weight 1); none while it is undefined.
std::optional<symbol_value> symbol_value_of(std::string_view name);

/// Encodes a statement of `row` whose value operand is `value` (`written`
/// is its text in the line): addi, lw and sw take it into the low field,
/// beq as its offset or target, spop as its code, la as the address it
/// loads. `ra` and `rb` are the register fields (la: `ra` is loaded).
void encode_value_statement(const statement_info& row, std::uint8_t ra, std::uint8_t rb, const expression& value,
                            std::string_view written);

/// Emits one word of a data directive of `row` holding `value`.
void emit_data_value(const directive_info& row, const expression& value, std::string_view written);

/// `.equ name, value`: defines the constant now, or once every symbol of
/// `value` is known. Ends the run when `name` is not a symbol's name, is
/// a constant already, or a label.
void define_constant_statement(std::string_view name, const expression& value, std::string_view written);

/// Defines the label `name` at location_counter, as the base language
/// does, after checking that no constant has the name, and evaluates what
/// waited for it.
void define_extended_label(std::string_view name);

/// `.org value`: moves location_counter to the value (known now).
void set_location(const expression& value, std::string_view written);

/// `.fill count, value` (`fill` true) or `.space count`: count words of
/// the value, or of zero.
void emit_fill(const expression& count, std::string_view count_text, const expression* value,
               std::string_view value_text);

/// Emits one word for each byte of `bytes`, and a 0 word after them when
/// `zero_end`.
void emit_string(std::string_view bytes, bool zero_end);

/// Notes that the statement on line_number wrote the words from `start`
/// to location_counter, and ends the run when one of them was written
/// before, naming both lines.
void note_words_written(std::uint32_t start);

/// Forgets every fixup and written span.
void reset_extended_encoding();
