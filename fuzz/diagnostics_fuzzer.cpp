// Feeds arbitrary bytes as a source through assemble_program and through
// assemble_program_diagnosed with no error limit, and checks that they
// agree and that every diagnostic is well formed:
// - the same status; with no error, the same image and no error
//   diagnostic;
// - with an error, the first error diagnostic names the line of the plain
//   message;
// - each column lies on its line (or is 0), its mark is at least one byte
//   wide, and the json rendering holds no raw control byte.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "diagnose/diagnostics.h"
#include "driver/driver.h"

namespace {

[[noreturn]] void fail(const char* what)
{
    __builtin_printf("diagnostics_fuzzer: %s\n", what);
    std::abort();
}

/// The line a plain message names ("Line N: " or "N: "), or -1.
std::int64_t line_named(std::string_view message)
{
    if (message.substr(0, 5) == "Line ")
        message.remove_prefix(5);
    std::int64_t line = 0;
    std::size_t i = 0;
    for (; i < message.size() && message[i] >= '0' && message[i] <= '9' && i < 18; ++i)
        line = line * 10 + (message[i] - '0');
    return i > 0 && message.substr(i, 1) == ":" ? line : -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view source(reinterpret_cast<const char*>(data), size);
    assembly_options options;
    options.warnings = true;
    const assembly_result plain = assemble_program(source, options);
    diagnostic_options every;
    every.max_errors = 0;
    const diagnosed_assembly diagnosed = assemble_program_diagnosed(source, options, every);
    if (plain.status != diagnosed.result.status)
        fail("the status differs");
    const diagnostic* first_error = nullptr;
    for (const diagnostic& d : diagnosed.diagnostics) {
        if (d.severity == diagnostic_severity::error && first_error == nullptr)
            first_error = &d;
        if (d.column < 0 || (d.column > 0 && d.end_column <= d.column))
            fail("a mark is empty");
        if (d.column > 0 && d.has_source_line && static_cast<std::size_t>(d.column) > d.source_line.size() + 1)
            fail("a column lies past its line");
        if (render_gnu(d, false).empty())
            fail("a gnu rendering is empty");
    }
    for (char c : render_json(diagnosed.diagnostics))
        if (static_cast<unsigned char>(c) < 0x20 && c != '\n')
            fail("the json holds a raw control byte");
    if (plain.status == 0) {
        if (first_error != nullptr)
            fail("an error diagnostic in a run that succeeds");
        if (plain.image != diagnosed.result.image)
            fail("the image differs");
        return 0;
    }
    if (first_error == nullptr)
        fail("a failed run with no error diagnostic");
    // The diagnostics come in line order, so the plain run's one error (the
    // first found) is among them, not necessarily first.
    const std::int64_t line = line_named(plain.message);
    if (line >= 0
        && std::none_of(diagnosed.diagnostics.begin(), diagnosed.diagnostics.end(), [&](const diagnostic& d) {
               return d.severity == diagnostic_severity::error && d.line == line;
           }))
        fail("no error on the line the plain run names");
    return 0;
}
