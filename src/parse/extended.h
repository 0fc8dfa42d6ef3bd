// The extended language's statement reader: the base language's lines,
// with expressions wherever a value, a target, an offset or a label is
// written, and the directives .equ, .org, .fill, .space, .ascii, .asciz
// and .include. A run of the extended language calls
// assemble_extended_line for each line instead of assemble_line, so the
// base language's path is not touched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// How deep includes may be nested.
inline constexpr int max_include_depth = 32;

/// Where a line of an included file goes besides the assembler: the
/// listing shows it. `file` is the name as it was found; `first_word` and
/// `end` are the addresses of the words its statement wrote.
using included_line_observer = void (*)(std::string_view file, std::int64_t line, std::string_view text,
                                        std::uint32_t first_word, std::uint32_t end);

/// Starts a run of the extended language: `source_path` is the file
/// included files are first looked for beside (empty: the working
/// folder), then in each of `include_dirs` in order; `observer` (may be
/// null) sees every included line.
void start_extended_language(std::string source_path, std::vector<std::string> include_dirs,
                             included_line_observer observer = nullptr);

/// Where the line being assembled is when it is a line of an included
/// file: the file's name as found, and the line's text.
struct include_place {
    std::string_view file;
    std::string_view line;
};

/// The included line being assembled, or none while the line is the
/// source's own: for a tool that places what the assembler reports.
std::optional<include_place> current_include();

/// Assembles one line of the extended language, as assemble_line does
/// for the base language; returns the address of the first word its
/// statement wrote (location_counter when it wrote none).
std::uint32_t assemble_extended_line(std::string_view line);
