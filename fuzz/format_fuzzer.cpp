// Feeds arbitrary bytes as a source to the formatter and checks what it
// makes, not only the absence of a crash:
// - the laid-out source assembles to the same status, image and symbol
//   map, with the same warnings (the line numbers they name aside: blank
//   lines go);
// - laying it out again changes nothing;
// - it has as many lines that are not blank as the source had.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "common/text.h"
#include "driver/driver.h"
#include "format/format.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

/// The warnings with every line number they name ("Line N: ", "on line
/// N") as "#": the layout removes blank lines, so the numbers move.
std::string without_line_numbers(std::string_view warnings)
{
    std::string out;
    for (std::size_t i = 0; i < warnings.size(); ++i) {
        out += warnings[i];
        if (out.size() >= 5 && (out.ends_with("Line ") || out.ends_with("line "))) {
            std::size_t digits = i + 1;
            while (digits < warnings.size() && warnings[digits] >= '0' && warnings[digits] <= '9')
                ++digits;
            if (digits > i + 1) {
                out += '#';
                i = digits - 1;
            }
        }
    }
    return out;
}

std::size_t lines_not_blank(std::string_view text)
{
    std::size_t count = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        skip_spaces(line);
        count += !line.empty();
        start = end + 1;
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    const std::string formatted = format_source(source);
    check(format_source(formatted) == formatted);
    check(lines_not_blank(source) == lines_not_blank(formatted));
    assembly_options options;
    options.symbol_map = true;
    options.warnings = true;
    const assembly_result before = assemble_program(source, options);
    const assembly_result after = assemble_program(formatted, options);
    check(before.status == after.status);
    check(before.image == after.image);
    check(before.symbol_map == after.symbol_map);
    check(without_line_numbers(before.warnings) == without_line_numbers(after.warnings));
    return 0;
}
