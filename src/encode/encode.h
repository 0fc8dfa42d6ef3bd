// Encoding of instructions and data directives into the memory image.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

/// An operand text as the parser hands it on: none when the line ended
/// before it, otherwise a view into the line (possibly empty).
using operand = std::optional<std::string_view>;

/// Looks a register name up, ignoring letter case, after cutting it at its
/// first space. Returns 0..15; ends the run with the unrecognised-register
/// message (naming the cut text) when it is none of the sixteen names.
std::uint8_t register_number(std::string_view name);

/// A decimal number as the C library's atoi reads it (leading white space,
/// one optional sign, digits up to the first other character; no digits
/// give 0), but without overflow: a value outside the 32-bit range is
/// clamped to it and marked.
struct converted_number {
    std::int32_t value;
    bool out_of_32_bits;
};
converted_number convert_number(std::string_view text);

/// Encodes one machine instruction (mnemonic one of the opcode table's, in
/// any letter case) and stores its word at location_counter, or hands a
/// label operand on to reference_label. Does not move location_counter.
void encode_instruction(operand first, std::string_view mnemonic, operand second, operand third);

/// Stores one data directive's value at location_counter and advances it.
void emit_data(std::string_view directive, operand value);
