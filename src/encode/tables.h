// The machine's tables: instruction word layout, the statements with their
// operand forms, register names and data directive ranges. They are the one
// source of truth for both the assembler and the disassembler.
#pragma once

#include "common/text.h"

#include <array>
#include <cstdint>
#include <string_view>

// Instruction word: opcode in bits 15-13, first register in bits 12-9,
// second register in bits 8-5, low field in bits 4-0.
inline constexpr int opcode_shift = 13;
inline constexpr int first_register_shift = 9;
inline constexpr int second_register_shift = 5;
inline constexpr std::uint16_t register_mask = 0xF;
inline constexpr std::uint16_t low_field_mask = 0x1F;

/// The four fields of an instruction word, from the highest bits: what a
/// reader of a word is shown, in this order.
struct word_field_info {
    std::string_view name;
    int high_bit;
    int low_bit;
};
inline constexpr std::array<word_field_info, 4> word_field_table{{
    {"opcode", 15, opcode_shift},
    {"first register", opcode_shift - 1, first_register_shift},
    {"second register", first_register_shift - 1, second_register_shift},
    {"low field", second_register_shift - 1, 0},
}};
static_assert(low_field_mask == (1u << second_register_shift) - 1
              && register_mask == (1u << (first_register_shift - second_register_shift)) - 1);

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

/// How a statement's operands are written and where they go.
enum class operand_form : std::uint8_t {
    three_registers,      // add rA, rB, rC       (rC in the low field)
    registers_and_value,  // addi rA, rB, value   (a label gives its address)
    registers_and_target, // beq rA, rB, target   (a label gives its distance)
    value_and_base,       // lw rA, value(rB)
    two_registers,        // jalr rA, rB          (low field 0)
    control_code,         // spop code            (code in bits 1-0)
    no_operands,          // noop, halt           (one fixed word)
    load_address,         // la rA, label         (six words)
};

/// Each form's name and how its operands are written, indexed by the enum:
/// for messages, and for an editor's completion and highlighting.
struct operand_form_info {
    std::string_view name;
    std::string_view operands;
};
inline constexpr std::array<operand_form_info, 8> operand_form_table{{
    {"three_registers", "rA, rB, rC"},
    {"registers_and_value", "rA, rB, value"},
    {"registers_and_target", "rA, rB, label"},
    {"value_and_base", "rA, value(rB)"},
    {"two_registers", "rA, rB"},
    {"control_code", "code"},
    {"no_operands", ""},
    {"load_address", "rA, label"},
}};
static_assert(operand_form_table.size() == static_cast<std::size_t>(operand_form::load_address) + 1);

constexpr std::string_view operands_of(operand_form form)
{
    return operand_form_table[static_cast<std::size_t>(form)].operands;
}

/// The most operands a statement takes.
inline constexpr std::size_t max_operands = 3;

struct statement_info {
    std::string_view mnemonic;
    operand_form form;
    std::uint16_t word;          // the opcode bits; for noop and halt, the whole word
    std::uint8_t operand_count;  // operands read and required, up to max_operands
};

inline constexpr unsigned add_opcode = 0;
inline constexpr unsigned addi_opcode = 2;
inline constexpr unsigned beq_opcode = 5;
inline constexpr unsigned spop_opcode = 7;

/// Every mnemonic of the source language: the eight instructions first,
/// indexed by opcode, then the pseudo-instructions. noop is add $zero,
/// $zero, $zero and halt is spop 0, so each is its instruction's word.
inline constexpr std::array<statement_info, 11> statement_table{{
    {"add", operand_form::three_registers, instruction_word(0, 0, 0, 0), 3},
    {"nand", operand_form::three_registers, instruction_word(1, 0, 0, 0), 3},
    {"addi", operand_form::registers_and_value, instruction_word(2, 0, 0, 0), 3},
    {"lw", operand_form::value_and_base, instruction_word(3, 0, 0, 0), 3},
    {"sw", operand_form::value_and_base, instruction_word(4, 0, 0, 0), 3},
    {"beq", operand_form::registers_and_target, instruction_word(5, 0, 0, 0), 3},
    {"jalr", operand_form::two_registers, instruction_word(6, 0, 0, 0), 2},
    {"spop", operand_form::control_code, instruction_word(7, 0, 0, 0), 1},
    {"noop", operand_form::no_operands, instruction_word(add_opcode, 0, 0, 0), 0},
    {"halt", operand_form::no_operands, instruction_word(spop_opcode, 0, 0, 0), 0},
    {"la", operand_form::load_address, 0, 2},
}};

/// The row of statement_table for `mnemonic` (letter case ignored), or
/// null.
constexpr const statement_info* statement_row(std::string_view mnemonic)
{
    for (const statement_info& row : statement_table)
        if (same_ignoring_case(row.mnemonic, mnemonic))
            return &row;
    return nullptr;
}

/// Rows of statement_table that are machine instructions.
inline constexpr std::size_t instruction_count = 8;

constexpr bool instructions_are_indexed_by_opcode()
{
    for (std::size_t i = 0; i < instruction_count; ++i)
        if (opcode_of(statement_table[i].word) != i || statement_table[i].form == operand_form::no_operands
            || statement_table[i].form == operand_form::load_address)
            return false;
    return true;
}
static_assert(instructions_are_indexed_by_opcode(), "statement_table[i] must describe opcode i, for i below 8");
static_assert(statement_table[add_opcode].mnemonic == "add");
static_assert(statement_table[addi_opcode].mnemonic == "addi");
static_assert(statement_table[beq_opcode].mnemonic == "beq");
static_assert(statement_table[spop_opcode].mnemonic == "spop");

/// Rows of the pseudo-instructions.
inline constexpr std::size_t noop_index = 8;
inline constexpr std::size_t halt_index = 9;
static_assert(statement_table[noop_index].mnemonic == "noop");
static_assert(statement_table[halt_index].mnemonic == "halt");

/// Opcode 5 is the only branch.
static_assert(statement_table[beq_opcode].form == operand_form::registers_and_target);

constexpr bool operand_counts_fit()
{
    for (const statement_info& row : statement_table)
        if (row.operand_count > max_operands)
            return false;
    return true;
}
static_assert(operand_counts_fit());

/// How far a branch reaches, in words either way from the word after it.
inline constexpr std::int64_t max_branch_distance = 15;

/// Highest label address a low field takes (addi, lw, sw).
inline constexpr std::uint32_t max_plain_address = low_field_mask;

/// Lowest number that keeps its sign in the five-bit low field.
inline constexpr std::int32_t min_signed_low_field = -static_cast<std::int32_t>(low_field_mask / 2 + 1);
/// The highest number the low field holds as a signed one: 15.
inline constexpr std::int32_t max_signed_low_field = static_cast<std::int32_t>(low_field_mask / 2);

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

/// The directives the extended language adds to the data directives, in
/// lower case: constants, layout, strings and include.
inline constexpr std::array<std::string_view, 7> extended_directive_names{
    ".equ", ".org", ".fill", ".space", ".ascii", ".asciz", ".include",
};
