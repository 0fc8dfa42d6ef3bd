// The machine's tables: instruction word layout, opcodes with their operand
// forms, register names and data directive ranges. They are the one source
// of truth for both the assembler and the disassembler.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

// Instruction word: opcode in bits 15-13, first register in bits 12-9,
// second register in bits 8-5, low field in bits 4-0.
inline constexpr int opcode_shift = 13;
inline constexpr int first_register_shift = 9;
inline constexpr int second_register_shift = 5;
inline constexpr std::uint16_t register_mask = 0xF;
inline constexpr std::uint16_t low_field_mask = 0x1F;

/// Builds an instruction word from its four fields.
constexpr std::uint16_t instruction_word(unsigned opcode, unsigned first_register, unsigned second_register,
                                         unsigned low_field)
{
    return static_cast<std::uint16_t>((opcode << opcode_shift) | (first_register << first_register_shift)
                                      | (second_register << second_register_shift) | low_field);
}

constexpr unsigned opcode_of(std::uint16_t word) { return word >> opcode_shift; }
constexpr unsigned first_register_of(std::uint16_t word) { return (word >> first_register_shift) & register_mask; }
constexpr unsigned second_register_of(std::uint16_t word) { return (word >> second_register_shift) & register_mask; }
constexpr unsigned low_field_of(std::uint16_t word) { return word & low_field_mask; }

/// How an instruction's operands are written and where they go.
enum class operand_form : std::uint8_t {
    three_registers,    // add rA, rB, rC       (rC in the low field)
    registers_and_value, // addi rA, rB, value   (beq: value is the target)
    value_and_base,     // lw rA, value(rB)
    two_registers,      // jalr rA, rB          (low field 0)
    control_code,       // spop code            (code in bits 1-0)
};

struct opcode_info {
    std::string_view mnemonic;
    std::uint8_t opcode;
    operand_form form;
};

/// The eight instructions, indexed by opcode and tried in this order.
inline constexpr std::array<opcode_info, 8> opcode_table{{
    {"add", 0, operand_form::three_registers},
    {"nand", 1, operand_form::three_registers},
    {"addi", 2, operand_form::registers_and_value},
    {"lw", 3, operand_form::value_and_base},
    {"sw", 4, operand_form::value_and_base},
    {"beq", 5, operand_form::registers_and_value},
    {"jalr", 6, operand_form::two_registers},
    {"spop", 7, operand_form::control_code},
}};

constexpr bool opcode_table_is_indexed_by_opcode()
{
    for (std::size_t i = 0; i < opcode_table.size(); ++i)
        if (opcode_table[i].opcode != i)
            return false;
    return true;
}
static_assert(opcode_table_is_indexed_by_opcode(), "opcode_table[i] must describe opcode i");

inline constexpr unsigned add_opcode = 0;
inline constexpr unsigned addi_opcode = 2;
inline constexpr unsigned beq_opcode = 5;
inline constexpr unsigned spop_opcode = 7;
static_assert(opcode_table[add_opcode].mnemonic == "add");
static_assert(opcode_table[addi_opcode].mnemonic == "addi");
static_assert(opcode_table[beq_opcode].mnemonic == "beq");
static_assert(opcode_table[spop_opcode].mnemonic == "spop");

/// Highest control code of spop; it sits in bits 1-0.
inline constexpr int max_control_code = 3;

/// The sixteen register names, indexed by register number, in lower case.
inline constexpr std::array<std::string_view, 16> register_names{
    "$zero", "$at", "$v0", "$a0", "$a1", "$a2", "$t0", "$t1",
    "$t2",   "$s0", "$s1", "$s2", "$k0", "$sp", "$pr", "$ra",
};

/// Register that carries bits 11-8 of an address in the load-address sequence.
inline constexpr unsigned pr_register = 14;
static_assert(register_names[pr_register] == "$pr");

struct directive_info {
    std::string_view name;
    std::int32_t min_value;
    std::int32_t max_value;
};

/// The data directives with the values each accepts; each fills one word.
inline constexpr std::array<directive_info, 3> directive_table{{
    {".word", -128, 127},
    {".byte", -128, 127},
    {".dw", -32768, 32767},
}};
