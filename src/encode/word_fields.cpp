// The fields of a statement's words (see word_fields.h). The words are read
// back from the image, as encoded, and each field is named by the form of
// the statement that made it, so that what is shown is what the machine
// will read.
#include "encode/word_fields.h"

#include "common/text.h"

#include <algorithm>

namespace {


/// The low field as the signed five-bit number it is read as.
int signed_low_field(unsigned bits)
{
    return bits > low_field_mask / 2 ? static_cast<int>(bits) - static_cast<int>(low_field_mask) - 1 : static_cast<int>(bits);
}

std::string register_meaning(unsigned number)
{
    return std::string(register_names[number]) + " = " + std::to_string(number);
}

/// The low field's meaning in a statement of form `form`.
std::string low_meaning(operand_form form, unsigned bits, const statement_words& statement)
{
    const std::string label(statement.label);
    if (!statement.label.empty() && !statement.label_defined)
        return label + " (not yet defined)";
    switch (form) {
    case operand_form::three_registers:
        return register_meaning(bits);
    case operand_form::registers_and_value:
    case operand_form::value_and_base:
        if (!statement.label.empty())
            return label + " = " + std::to_string(bits);
        return std::to_string(signed_low_field(bits));
    case operand_form::registers_and_target: {
        const int distance = signed_low_field(bits);
        const std::string number = (distance > 0 ? "+" : "") + std::to_string(distance);
        return statement.label.empty() ? number : label + ": " + number;
    }
    case operand_form::two_registers:
        return "0";
    case operand_form::control_code:
        return "code " + std::to_string(bits);
    case operand_form::no_operands:
    case operand_form::load_address:
        break;
    }
    return std::to_string(bits);
}

/// An instruction word split into its four fields, read as `form` has
/// them (the opcode's own form for the words of an la).
explained_word instruction(std::uint16_t word, operand_form form, const statement_words& statement, bool low_waits)
{
    const unsigned opcode = opcode_of(word);
    const unsigned values[] = {opcode, first_register_of(word), second_register_of(word), low_field_of(word)};
    explained_word out{word, {}, {}};
    for (std::size_t i = 0; i < word_field_table.size(); ++i) {
        const word_field_info& field = word_field_table[i];
        std::string meaning = i == 0 ? std::string(statement_table[opcode].mnemonic)
                              : i < 3 ? register_meaning(values[i])
                                      : low_meaning(form, values[i], statement);
        out.fields.push_back({field.name, field.high_bit, field.low_bit, values[i], std::move(meaning), i == 3 && low_waits});
    }
    return out;
}

} // namespace

std::string bit_text(unsigned value, int high_bit, int low_bit)
{
    std::string text;
    for (int bit = high_bit - low_bit; bit >= 0; --bit)
        text += (value >> bit) & 1 ? '1' : '0';
    return text;
}

std::vector<explained_word> explain_words(const statement_words& statement)
{
    std::vector<explained_word> out;
    const bool waits = !statement.label.empty() && !statement.label_defined;
    for (const directive_info& directive : directive_table)
        if (same_ignoring_case(statement.name, directive.name)) {
            for (std::uint16_t word : statement.words)
                out.push_back({word, {{"value", 15, 0, word, std::to_string(static_cast<std::int16_t>(word))}}, {}});
            return out;
        }
    const auto row = std::find_if(statement_table.begin(), statement_table.end(),
                                  [&](const statement_info& info) { return same_ignoring_case(statement.name, info.mnemonic); });
    if (row == statement_table.end())
        return out;
    if (row->form != operand_form::load_address) {
        // noop and halt are words of add and spop, and read as those.
        for (std::uint16_t word : statement.words) {
            const operand_form form = row->form == operand_form::no_operands ? statement_table[opcode_of(word)].form : row->form;
            out.push_back(instruction(word, form, statement, waits));
        }
        return out;
    }
    // An la's words carry the label's bits in the low fields of its first,
    // second and last word; the three between double the register.
    statement_words parts = statement;
    parts.label = {};
    for (std::size_t i = 0; i < statement.words.size(); ++i) {
        const std::uint16_t word = statement.words[i];
        const bool carries_label = i == 0 || i == 1 || i + 1 == load_address_steps.size();
        explained_word explained =
            instruction(word, statement_table[opcode_of(word)].form, carries_label ? statement : parts, waits && carries_label);
        if (carries_label && !waits) {
            const char* const bits_of[] = {"bits 11-8", "bits 7-3", "", "", "", "bits 2-0"};
            explained.fields.back().meaning = std::to_string(explained.fields.back().bits) + " (" + bits_of[i] + " of "
                                              + (statement.label.empty() ? std::string("the address") : std::string(statement.label)) + ")";
        }
        if (i < load_address_steps.size())
            explained.does = load_address_steps[i];
        out.push_back(std::move(explained));
    }
    return out;
}
