// Encoding of statements, data directives and label references into the
// memory image.
//
// This folder owns the machine's tables and every instruction word: it
// encodes statements and completes label references, the pending ones
// that labels hands back included. It may include labels and common.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "common/text.h"
#include "common/warnings.h"
#include "encode/tables.h"
#include "labels/labels.h"

/// Ends the run with the unrecognised-register message naming `name`.
[[noreturn, gnu::cold]] void unknown_register(std::string_view name);

/// The sixteen register names, found ignoring letter case.
inline constexpr name_index<register_names.size()> register_index(register_names);

/// Looks a register name (already cut at its first space) up, ignoring
/// letter case. Returns 0..15; ends the run with the unrecognised-register
/// message naming `name` when it is none of the sixteen names. Inline:
/// most statements look up two or three registers.
inline std::uint8_t register_number(std::string_view name)
{
    const int number = register_index.find(name);
    if (number < 0)
        unknown_register(name);
    return static_cast<std::uint8_t>(number);
}

/// One operand as the parser hands it on: its text cut at its first
/// space, none when the line ended before it or nothing was left of it;
/// and its register number when the parser found it to be a register name
/// as it read it.
struct operand {
    std::optional<std::string_view> text;
    std::optional<std::uint8_t> known_register;
};

/// A statement's operands in the order written; those past its row's
/// operand_count are none.
using operands = std::array<operand, max_operands>;

/// The register number of `o`, whose text is present: the one the parser
/// found, or looked up (see register_number).
inline std::uint8_t register_number(const operand& o)
{
    return o.known_register ? *o.known_register : register_number(*o.text);
}

/// A decimal number as the C library's atoi reads it (leading white space,
/// one optional sign, digits up to the first other character; no digits
/// give 0), but without overflow: a value outside the 32-bit range is
/// clamped to it and marked.
struct converted_number {
    std::int32_t value;
    bool out_of_32_bits;
};
converted_number convert_number(std::string_view text);

/// With warnings on: warns that `text`, read as the number `value`, is not
/// a plain decimal number (no digits, or characters after them).
void warn_unless_decimal(std::string_view text, std::int32_t value);

/// convert_number, with the warning above when warnings are on.
inline converted_number read_number(std::string_view text)
{
    converted_number number = convert_number(text);
    if (warnings_enabled())
        warn_unless_decimal(text, number.value);
    return number;
}

/// Encodes one statement of `row`'s form from its operands, in the order
/// they are written, and emits its words, or hands a label operand on to
/// refer_to_label with the words it reserved. Checks come in a fixed
/// order, the first failing one reported: missing operands, registers, the
/// low-field number, room in memory.
void encode_statement(const statement_info& row, const operands& operands);

/// Emits one data directive's value. The directive's name is checked
/// first, then that a value is present (`value` is the raw value text: an
/// empty one stores 0), then the value's range.
void emit_data(std::string_view directive, std::optional<std::string_view> value);

/// Completes the words of `reference`, made on `reference_line` to the
/// label `name`, with the label's address. Ends the run when the label is
/// out of reach (branch) or too large an address (plain); with warnings
/// on, warns of an la whose label's address loses bits 15-12.
void complete_reference(const label_reference& reference, std::int64_t reference_line, std::string_view name,
                        const label_info& label);

/// A reference to the label `name` on line_number, whose words are
/// reserved: completed now if the label is defined, otherwise pending.
void refer_to_label(std::string_view name, const label_reference& reference);

/// Defines the label `name` at location_counter (the first definition
/// stands) and completes every reference pending for it, in the order they
/// were made, with the first one out of range reported.
void define_label_here(std::string_view name);

/// Writes the six-word load-address sequence that loads bits 11-0 of
/// `label_address` into register `la_register`, from `start` on.
void emit_load_address(std::uint32_t start, std::uint32_t label_address, std::uint8_t la_register);
