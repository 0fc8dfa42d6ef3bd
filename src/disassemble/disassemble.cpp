// The disassembler. Every word is printed in the one form that assembles
// back to exactly that word, so an image survives the round trip byte for
// byte. The instruction layout, opcodes and register names come from the
// assembler's own tables.
#include "disassemble/disassemble.h"

#include <new>

#include "common/fatal.h"
#include "common/files.h"
#include "common/hex.h"
#include "common/state.h"
#include "common/text.h"
#include "encode/tables.h"

namespace {

constexpr int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

std::string label_name(std::uint32_t address) { return "L" + hex_word(static_cast<std::uint16_t>(address)); }

/// The low field read as a signed 5-bit number, -16..15.
int signed_low_field(std::uint16_t word)
{
    int low = static_cast<int>(low_field_of(word));
    return low >= 16 ? low - 32 : low;
}

std::string reg(unsigned number) { return std::string(register_names[number]); }

constexpr std::uint16_t bit_4 = 0x10;

// noop and halt each stand for one word, which the disassembly prints as
// them.
constexpr const statement_info& noop_row = statement_table[noop_index];
constexpr const statement_info& halt_row = statement_table[halt_index];
constexpr std::uint16_t spop_unused_bits = 0x1FFC; // bits 12-2

} // namespace

std::vector<std::uint16_t> parse_hex_image(std::string_view text)
{
    std::vector<std::uint16_t> words;
    std::int64_t position = 0;
    for (;;) {
        skip_spaces(text);
        if (text.empty())
            return words;
        std::size_t end = 0;
        while (end < text.size() && !is_white_space(text[end]))
            ++end;
        const std::string_view token = text.substr(0, end);
        text.remove_prefix(end);
        ++position;
        unsigned value = 0;
        bool valid = token.size() <= 4;
        for (char c : token) {
            int digit = hex_digit(c);
            valid = valid && digit >= 0;
            value = value * 16 + static_cast<unsigned>(digit < 0 ? 0 : digit);
        }
        if (!valid)
            fatal_error("Word %d: '%s' is not a hexadecimal word of 1 to 4 digits\n", {position, token});
        if (words.size() == memory_words)
            fatal_error("Word %d: Program does not fit in memory of 65536 words\n", {position});
        words.push_back(static_cast<std::uint16_t>(value));
    }
}

std::int64_t branch_label_target(std::uint16_t word, std::uint32_t address, std::size_t word_count)
{
    if (statement_table[opcode_of(word)].form != operand_form::registers_and_target)
        return -1;
    const int offset = signed_low_field(word);
    const std::int64_t target = std::int64_t{address} + 1 + offset;
    if (offset == -16 || target < 0 || target >= static_cast<std::int64_t>(word_count))
        return -1;
    return target;
}

std::string statement_for(std::uint16_t word, std::uint32_t address, std::size_t word_count)
{
    const statement_info& info = statement_table[opcode_of(word)];
    const std::string mnemonic(info.mnemonic);
    const unsigned ra = first_register_of(word);
    const unsigned rb = second_register_of(word);
    const std::string data = ".dw " + std::to_string(static_cast<std::int16_t>(word));
    switch (info.form) {
    case operand_form::three_registers:
        if (word == noop_row.word)
            return std::string(noop_row.mnemonic);
        if (word & bit_4)
            return data;
        return mnemonic + " " + reg(ra) + ", " + reg(rb) + ", " + reg(low_field_of(word));
    case operand_form::registers_and_value:
    case operand_form::registers_and_target: {
        std::string head = mnemonic + " " + reg(ra) + ", " + reg(rb) + ", ";
        std::int64_t target = branch_label_target(word, address, word_count);
        if (target >= 0)
            return head + label_name(static_cast<std::uint32_t>(target));
        return head + std::to_string(signed_low_field(word));
    }
    case operand_form::value_and_base:
        return mnemonic + " " + reg(ra) + ", " + std::to_string(signed_low_field(word)) + "(" + reg(rb) + ")";
    case operand_form::two_registers:
        if (low_field_of(word) != 0)
            return data;
        return mnemonic + " " + reg(ra) + ", " + reg(rb);
    case operand_form::control_code:
        if (word & spop_unused_bits)
            return data;
        if (word == halt_row.word)
            return std::string(halt_row.mnemonic);
        return mnemonic + " " + std::to_string(word & 3);
    case operand_form::no_operands:
    case operand_form::load_address:
        break; // forms of pseudo-instructions only, never of an opcode
    }
    return data;
}

std::string disassemble_words(const std::vector<std::uint16_t>& words)
{
    std::vector<bool> is_target(words.size(), false);
    for (std::uint32_t address = 0; address < words.size(); ++address) {
        std::int64_t target = branch_label_target(words[address], address, words.size());
        if (target >= 0)
            is_target[static_cast<std::size_t>(target)] = true;
    }
    std::string source;
    source.reserve(words.size() * 48);
    for (std::uint32_t address = 0; address < words.size(); ++address) {
        if (is_target[address])
            source += label_name(address) + ":\n";
        std::string line = "        " + statement_for(words[address], address, words.size());
        if (line.size() < 32)
            line.resize(32, ' ');
        else
            line += ' ';
        source += line + "; " + hex_word(static_cast<std::uint16_t>(address)) + ": " + hex_word(words[address]) + "\n";
    }
    return source;
}

run_result run_disassembler(int argc, const char* const* argv)
{
    if (argc != 2)
        return {1, "Usage: ./disassemble file.hex\n\tPrints the assembly source of file.hex\n"};
    try {
        return {0, {}, disassemble_words(parse_hex_image(read_whole_file(argv[1])))};
    } catch (const assembly_error& error) {
        return {1, error.message()};
    } catch (const std::bad_alloc&) {
        return {1, "Out of memory\n"};
    }
}
