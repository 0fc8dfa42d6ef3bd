// Encoding of statements and data directives into the memory image.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "common/source_events.h"
#include "common/warnings.h"

#include "common/text.h"
#include "encode/tables.h"

/// An operand as the parser hands it on: cut at its first space, and none
/// when the line ended before it or nothing was left of it.
using operand = std::optional<std::string_view>;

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

/// A register number the parser found while it read an operand, or none.
using known_register = std::optional<std::uint8_t>;

/// What the parser found of the three operands, in the order written.
struct known_registers {
    known_register first, second, third;
};

/// register_number(name), unless the parser found it already as `known`.
inline std::uint8_t register_number(std::string_view name, known_register known)
{
    const std::uint8_t number = known ? *known : register_number(name);
    note_source(source_role::register_name, name);
    return number;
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
    note_source(source_role::number, text);
    if (warnings_enabled())
        warn_unless_decimal(text, number.value);
    return number;
}

/// Encodes one statement of `row`'s form from its operands, in the order
/// they are written, and emits its words, or hands a label operand on to
/// reference_label with the words it reserved. `registers` are the
/// operands that the parser already knows to be register names, which are
/// then not looked up again. Checks come in a fixed order, the first
/// failing one reported: missing operands, registers, the low-field
/// number, room in memory.
void encode_statement(const statement_info& row, operand first, operand second, operand third,
                      const known_registers& registers);

/// Emits one data directive's value. The directive's name is checked
/// first, then that a value is present (`value` is the raw value text: an
/// empty one stores 0), then the value's range.
void emit_data(std::string_view directive, std::optional<std::string_view> value);
