// The page's entry point into the assembler, built only for WebAssembly.
//
// The page hands over source text and options and reads back what a run
// made. It goes through assemble_program, the call that `assemble` itself
// makes, so the page and the program cannot disagree. Results stay in this
// file's buffers until the next call; the page reads them as bytes, since an
// image in the binary format is not text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <emscripten/emscripten.h>

#include "disassemble/disassemble.h"
#include "driver/driver.h"

namespace {

/// The parts of a result, by the number the page asks for.
enum result_part : int { image_part, listing_part, symbol_map_part, warnings_part, message_part, disassembly_part };

constexpr int warnings_flag = 1;
constexpr int warnings_are_errors_flag = 2;
constexpr int extended_flag = 4; // --extended: the extended language

assembly_result last_result;
std::string last_disassembly;
std::vector<std::uint16_t> last_words;
// The words of the last run that succeeded, kept through failed runs, so
// that the page can still show the disassembly of what it keeps on screen.
std::vector<std::uint16_t> last_good_words;

/// Per source line, four numbers: the address of its first word (no_address
/// for a line without one), how many words it made, the listing row where
/// it starts and how many rows it takes.
std::vector<std::uint32_t> last_line_table;
constexpr std::uint32_t no_address = 0xFFFFFFFF;

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'); }

/// Fills last_line_table from the rows of a listing: a row with a line
/// number (right-aligned in a column as wide as the first row's) opens a
/// line, with the address after it where the line has one (a line without
/// one is blank or a comment, whose text never starts with a hex digit); a
/// row whose number column is blank continues the line above. The rows end
/// at the empty row before the symbol table. A line made the words from its
/// address up to the next line's address.
void note_lines(std::string_view listing, std::uint32_t words)
{
    last_line_table.clear();
    std::uint32_t row = 0;
    std::size_t number_width = 0;
    for (std::size_t start = 0; start < listing.size(); ++row) {
        std::size_t end = listing.find('\n', start);
        if (end == std::string_view::npos)
            end = listing.size();
        std::string_view text = listing.substr(start, end - start);
        start = end + 1;
        if (text.empty())
            break;
        std::size_t at = text.find_first_not_of(' ');
        if (number_width == 0 && at != std::string_view::npos)
            number_width = text.find(' ', at) == std::string_view::npos ? text.size() : text.find(' ', at);
        if (at == std::string_view::npos || at >= number_width) {
            if (!last_line_table.empty())
                ++last_line_table.back();
            continue;
        }
        at = text.find(' ', at);
        std::uint32_t address = no_address;
        if (at != std::string_view::npos && (at = text.find_first_not_of(' ', at)) != std::string_view::npos) {
            std::size_t digits = at;
            std::uint32_t value = 0;
            for (; digits < text.size() && is_hex_digit(text[digits]); ++digits)
                value = value * 16 + static_cast<std::uint32_t>(text[digits] <= '9' ? text[digits] - '0' : text[digits] - 'A' + 10);
            if (digits - at >= 4 && (digits == text.size() || text[digits] == ' '))
                address = value;
        }
        last_line_table.insert(last_line_table.end(), {address, 0, row, 1});
    }
    std::uint32_t next = words;
    for (std::size_t line = last_line_table.size() / 4; line-- > 0;) {
        std::uint32_t* entry = &last_line_table[line * 4];
        if (entry[0] != no_address) {
            entry[1] = next - entry[0];
            next = entry[0];
        }
    }
}

const std::string& part(int which)
{
    static const std::string nothing;
    switch (which) {
    case image_part: return last_result.image;
    case listing_part: return last_result.listing;
    case symbol_map_part: return last_result.symbol_map;
    case warnings_part: return last_result.warnings;
    case message_part: return last_result.message;
    case disassembly_part: return last_disassembly;
    default: return nothing;
    }
}

} // namespace

extern "C" {

/// Assembles `size` bytes of source at `source` with the image format named
/// `format_name` and the flags (-W and -Werror, which the command line
/// sets alone or together, and --extended, 4); the listing and the symbol map are
/// always made. Returns the run's exit status, or -1 for an unknown format
/// name (then every part is empty).
EMSCRIPTEN_KEEPALIVE int playground_assemble(const char* source, std::size_t size, const char* format_name, int flags)
{
    last_result = {};
    last_disassembly.clear();
    last_words.clear();
    auto format = image_format_named(format_name);
    if (!format)
        return -1;
    assembly_options options;
    options.format = *format;
    options.listing = true;
    options.symbol_map = true;
    options.warnings = (flags & warnings_flag) != 0;
    options.warnings_are_errors = (flags & warnings_are_errors_flag) != 0;
    options.extended = (flags & extended_flag) != 0;
    last_result = assemble_program(std::string_view(source, size), options);
    last_line_table.clear();
    if (last_result.status == 0) {
        last_words = last_result.words;
        last_good_words = last_words;
        note_lines(last_result.listing, static_cast<std::uint32_t>(last_words.size()));
    }
    return last_result.status;
}

/// The extension, dot included, of an image file in the format named
/// `format_name` (".hex", ".img", ...); empty for an unknown name.
EMSCRIPTEN_KEEPALIVE const char* playground_extension(const char* format_name)
{
    static std::string extension;
    auto format = image_format_named(format_name);
    extension = format ? std::string(image_extension(*format)) : std::string();
    return extension.c_str();
}

/// Disassembles the words of the last run that succeeded, even when a failed
/// run came after it, into the disassembly part. The page asks for it only
/// when it shows the disassembly, as a full memory takes a while.
EMSCRIPTEN_KEEPALIVE void playground_disassemble() { last_disassembly = disassemble_words(last_good_words); }

/// The line table of the last successful run (see last_line_table), four
/// numbers a source line, and the number of lines it covers; empty after a
/// failed run.
EMSCRIPTEN_KEEPALIVE const std::uint32_t* playground_line_table() { return last_line_table.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t playground_line_count() { return last_line_table.size() / 4; }

/// The number of words the last successful run emitted (0 after a failure).
EMSCRIPTEN_KEEPALIVE std::size_t playground_word_count() { return last_words.size(); }

/// The bytes of one part of the last result, and their count.
EMSCRIPTEN_KEEPALIVE const char* playground_part_data(int which) { return part(which).data(); }
EMSCRIPTEN_KEEPALIVE std::size_t playground_part_size(int which) { return part(which).size(); }

/// The names the editor highlights, from the encoder's own tables: one line
/// each of mnemonics, register names and directive names, blank-separated,
/// in lower case (the language ignores letter case in all three).
EMSCRIPTEN_KEEPALIVE const char* playground_names()
{
    static const std::string names = language_names();
    return names.c_str();
}

/// The names of the image formats, in the core's order, each followed by a
/// blank: the page offers exactly these.
EMSCRIPTEN_KEEPALIVE const char* playground_formats()
{
    static const std::string formats = image_format_names();
    return formats.c_str();
}

/// How the assembler reads a line, as far as the editor's highlighting
/// needs it, found by assembling a probe for every printable byte X, so
/// that the page's rules are the assembler's own: four lines, each the
/// bytes (in order) for which
///   - "Xc" is a comment line (nothing made, nothing warned);
///   - "halt Xc" ends in a comment after the statement;
///   - "addi $t0, $t0, 1Xc" ends its operand in a comment;
///   - "addi $t0, $t0, X" reads X as a number, not as a label.
/// Made once, at the first call; the page's parts of a result are not
/// touched.
EMSCRIPTEN_KEEPALIVE const char* playground_syntax()
{
    static const std::string syntax = [] {
        assembly_options options;
        options.warnings = true;
        auto reads_cleanly = [&](const std::string& source) {
            assembly_result result = assemble_program(source, options);
            return result.status == 0 && result.warnings.empty();
        };
        auto comment_line = [&](const std::string& source) {
            assembly_result result = assemble_program(source, options);
            return result.status == 0 && result.warnings.empty() && result.words.empty();
        };
        std::string text;
        for (int probe = 0; probe < 4; ++probe) {
            for (char c = '!'; c <= '~'; ++c) {
                const std::string x(1, c);
                bool holds = false;
                switch (probe) {
                case 0: holds = comment_line(x + "c\n"); break;
                case 1: holds = reads_cleanly("halt " + x + "c\n"); break;
                case 2: holds = reads_cleanly("addi $t0, $t0, 1" + x + "c\n"); break;
                default: holds = assemble_program("addi $t0, $t0, " + x + "\n", {}).status == 0; break;
                }
                if (holds)
                    text += c;
            }
            text += '\n';
        }
        return text;
    }();
    return syntax.c_str();
}

} // extern "C"
