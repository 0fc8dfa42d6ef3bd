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
#include "disassemble/read_image.h"
#include "encode/tables.h"

namespace {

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

std::vector<std::uint16_t> parse_hex_image(std::string_view text) { return read_image_text(text, std::nullopt); }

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

namespace {

/// Which addresses of `words` a branch names by label.
std::vector<bool> branch_targets(const std::vector<std::uint16_t>& words)
{
    std::vector<bool> is_target(words.size(), false);
    for (std::uint32_t address = 0; address < words.size(); ++address) {
        std::int64_t target = branch_label_target(words[address], address, words.size());
        if (target >= 0)
            is_target[static_cast<std::size_t>(target)] = true;
    }
    return is_target;
}

void append_label_line(std::string& source, std::uint32_t address)
{
    source += label_name(address);
    source += ":\n";
}

/// Appends the line of the word at `address` of `words`: its statement,
/// then "; AAAA: WWWW". Appended in place, as a full memory is 65,536 lines.
void append_word_line(std::string& source, const std::vector<std::uint16_t>& words, std::uint32_t address)
{
    const std::size_t line_start = source.size();
    source += "        ";
    source += statement_for(words[address], address, words.size());
    const std::size_t width = source.size() - line_start;
    if (width < 32)
        source.append(32 - width, ' ');
    else
        source += ' ';
    source += "; ";
    source += hex_word(static_cast<std::uint16_t>(address));
    source += ": ";
    source += hex_word(words[address]);
    source += '\n';
}

} // namespace

std::string disassemble_words(const std::vector<std::uint16_t>& words)
{
    const std::vector<bool> is_target = branch_targets(words);
    std::string source;
    source.reserve(words.size() * 48);
    for (std::uint32_t address = 0; address < words.size(); ++address) {
        if (is_target[address])
            append_label_line(source, address);
        append_word_line(source, words, address);
    }
    return source;
}

const std::string& disassembly_cache::disassemble(const std::vector<std::uint16_t>& words)
{
    if (made_ && words == words_)
        return source_;
    // A word's line depends on the word, its address and the word count:
    // with the count unchanged, only the lines of changed words are made.
    if (!made_ || words.size() != words_.size()) {
        lines_.assign(words.size(), std::string());
        words_.assign(words.size(), 0);
        for (std::uint32_t address = 0; address < words.size(); ++address)
            append_word_line(lines_[address], words, address);
    } else {
        for (std::uint32_t address = 0; address < words.size(); ++address)
            if (words[address] != words_[address]) {
                lines_[address].clear();
                append_word_line(lines_[address], words, address);
            }
    }
    words_ = words;
    made_ = true;
    const std::vector<bool> is_target = branch_targets(words);
    source_.clear();
    source_.reserve(words.size() * 48);
    for (std::uint32_t address = 0; address < words.size(); ++address) {
        if (is_target[address])
            append_label_line(source_, address);
        source_ += lines_[address];
    }
    return source_;
}

namespace {

#ifndef ASSEMBLE_VERSION
#define ASSEMBLE_VERSION "1.0"
#endif

std::string usage_text()
{
    std::string formats;
    for (int i = 0; i <= static_cast<int>(image_format::bin); ++i) {
        const auto format = static_cast<image_format>(i);
        formats += i == 0 ? "" : i == static_cast<int>(image_format::bin) ? " or " : ", ";
        formats += image_format_name(format);
    }
    return "Usage: ./disassemble [-f FORMAT] file.hex\n"
           "\tPrints the assembly source of file.hex\n"
           "\tFORMAT: " + formats + "; told from the first line when not given (bin needs -f)\n"
           "\t--help prints this text, --version the version\n";
}

run_result refusal(std::string_view format, std::initializer_list<message_arg> args = {})
{
    return {1, format_message(format, args) + usage_text()};
}

std::vector<std::uint16_t> read_image_file(const char* path, std::optional<image_format> format)
{
    file_descriptor source = open_source(path);
    return read_image([&](char* buffer, std::size_t size) { return read_block(source, path, buffer, size); },
                      format);
}

} // namespace

run_result run_disassembler(int argc, const char* const* argv)
{
    std::optional<image_format> format;
    const char* path = nullptr;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // With one argument, only --help and --version are options, so
        // that any file name keeps being read as one.
        const bool is_option = !options_ended && argument.size() > 1 && argument.front() == '-'
                               && (argc > 2 || argument == "--help" || argument == "--version");
        if (!is_option) {
            if (path != nullptr)
                return {1, usage_text()};
            path = argv[i];
        } else if (argument == "--") {
            options_ended = true;
        } else if (find_option(disassemble_option_table, argument) == nullptr) {
            return refusal("Unknown option '%s'\n", {argument});
        } else if (argument == "--help") {
            return {0, {}, usage_text()};
        } else if (argument == "--version") {
            return {0, {}, "disassemble " ASSEMBLE_VERSION "\n"};
        } else {
            if (i + 1 == argc || argv[i + 1][0] == '\0')
                return refusal("Option %s needs a value\n", {argument});
            if (format)
                return refusal("Option %s given more than once\n", {argument});
            format = image_format_named(argv[++i]);
            if (!format)
                return refusal("Unknown image format '%s'\n", {argv[i]});
        }
    }
    if (path == nullptr)
        return {1, usage_text()};
    try {
        return {0, {}, disassemble_words(read_image_file(path, format))};
    } catch (const assembly_error& error) {
        return {1, error.message()};
    } catch (const std::bad_alloc&) {
        return {1, "Out of memory\n"};
    }
}
