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

#include "common/state.h"
#include "disassemble/disassemble.h"
#include "driver/driver.h"
#include "encode/tables.h"

namespace {

/// The parts of a result, by the number the page asks for.
enum result_part : int { image_part, listing_part, symbol_map_part, warnings_part, message_part, disassembly_part };

constexpr int warnings_flag = 1;
constexpr int warnings_are_errors_flag = 2;

assembly_result last_result;
std::string last_disassembly;
std::vector<std::uint16_t> last_words;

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
/// `format_name` and the warning flags (-W and -Werror, which the command
/// line sets alone or together); the listing and the symbol map are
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
    last_result = assemble_program(std::string_view(source, size), options);
    if (last_result.status == 0)
        last_words.assign(memory_image.begin(), memory_image.begin() + location_counter);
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

/// Disassembles the words of the last successful run into the disassembly
/// part (empty after a failed run).
EMSCRIPTEN_KEEPALIVE void playground_disassemble() { last_disassembly = disassemble_words(last_words); }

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
    static const std::string names = [] {
        std::string text;
        for (const statement_info& info : statement_table)
            (text += info.mnemonic) += ' ';
        text += '\n';
        for (std::string_view name : register_names)
            (text += name) += ' ';
        text += '\n';
        for (const directive_info& info : directive_table)
            (text += info.name) += ' ';
        text += '\n';
        return text;
    }();
    return names.c_str();
}

} // extern "C"
