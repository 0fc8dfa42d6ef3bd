// The instruction encoder: operand texts to one instruction word.
//
// The order of the checks is part of the interface, since the first failing
// one is the one reported: missing operands first, then registers (for
// three-register forms the last written first), then the low-field number,
// then room in memory, and only then is a label operand looked up.
#include "common/fatal.h"
#include "common/state.h"
#include "encode/encode.h"
#include "encode/tables.h"
#include "labels/labels.h"
#include "parse/tokens.h"

namespace {

/// An operand cut at its first space; an empty text counts as absent.
operand cut_operand(operand text)
{
    if (!text || text->empty())
        return std::nullopt;
    return cut_at_space(*text);
}

constexpr auto opcode_index = name_index<opcode_table.size()>([] {
    std::array<std::string_view, opcode_table.size()> names{};
    for (std::size_t i = 0; i < opcode_table.size(); ++i)
        names[i] = opcode_table[i].mnemonic;
    return names;
}());

const opcode_info* find_opcode(std::string_view mnemonic)
{
    int opcode = opcode_index.find(mnemonic);
    return opcode >= 0 ? &opcode_table[static_cast<std::size_t>(opcode)] : nullptr;
}

bool starts_number(char c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '+';
}

/// Completes a template word whose low field is a number or a label.
void encode_low_field(std::uint16_t template_word, std::string_view text)
{
    if (!starts_number(text.front())) {
        require_room(1);
        reference_label(text, template_word, std::nullopt);
        return;
    }
    converted_number number = convert_number(text);
    if (number.out_of_32_bits || number.value > static_cast<std::int32_t>(low_field_mask))
        fatal_error("Line %d: Immediate value %d out of range, 5-bits allowed\n", {line_number, number.value});
    // A negative number keeps the low five bits of its two's complement.
    auto low_field = static_cast<std::uint16_t>(static_cast<std::uint32_t>(number.value) & low_field_mask);
    require_room(1);
    memory_image[location_counter] = static_cast<std::uint16_t>(template_word | low_field);
}

} // namespace

void encode_instruction(operand first, std::string_view mnemonic, operand second, operand third)
{
    mnemonic = cut_at_space(mnemonic);
    first = cut_operand(first);
    second = cut_operand(second);
    third = cut_operand(third);

    const opcode_info* info = find_opcode(mnemonic);
    if (info == nullptr)
        malformed_statement();
    const unsigned opcode = info->opcode;

    switch (info->form) {
    case operand_form::three_registers: {
        if (!first || !second || !third)
            malformed_statement();
        std::uint8_t rc = register_number(*third);
        std::uint8_t rb = register_number(*second);
        std::uint8_t ra = register_number(*first);
        require_room(1);
        memory_image[location_counter] = instruction_word(opcode, ra, rb, rc);
        return;
    }
    case operand_form::registers_and_value:
    case operand_form::value_and_base: {
        if (!first || !second || !third)
            malformed_statement();
        // lw and sw write their base register last, in parentheses, and
        // their value second; it is still the second register field.
        const bool base_last = info->form == operand_form::value_and_base;
        std::uint8_t rb = register_number(base_last ? *third : *second);
        std::uint8_t ra = register_number(*first);
        encode_low_field(instruction_word(opcode, ra, rb, 0), base_last ? *second : *third);
        return;
    }
    case operand_form::two_registers: {
        if (!first || !second)
            malformed_statement();
        std::uint8_t rb = register_number(*second);
        std::uint8_t ra = register_number(*first);
        require_room(1);
        memory_image[location_counter] = instruction_word(opcode, ra, rb, 0);
        return;
    }
    case operand_form::control_code: {
        if (!first)
            malformed_statement();
        converted_number code = convert_number(*first);
        if (code.out_of_32_bits || code.value < 0 || code.value > max_control_code)
            fatal_error("Line %d: Control code '%d' out of range, must be 0-3, inclusive\n",
                        {line_number, code.value});
        require_room(1);
        memory_image[location_counter] = instruction_word(opcode, 0, 0, static_cast<unsigned>(code.value));
        return;
    }
    }
}
