// The assemble-format command: its arguments, its files and its exit
// status.
#pragma once

#include <array>
#include <string>

#include "common/command_options.h"
#include "common/files.h"

/// Every option of assemble-format; "--" (the end of the options) aside.
inline constexpr std::array<command_option, 4> format_option_table{{
    {"-i", option_value::none, false, {}, "write each file back in place"},
    {"--check", option_value::none, false, {}, "name each file whose layout differs, and exit 1 if one does"},
    {"--help", option_value::none, false, {}, "print the usage text"},
    {"--version", option_value::none, false, {}, "print the version"},
}};

/// What assemble-format takes besides its options.
inline constexpr option_value format_operand = option_value::source;

/// Runs the formatter as `assemble-format` with the given arguments
/// (argv[0] is the program name): each named file (standard input when
/// none, or "-") laid out to standard output, in place with -i, or only
/// checked with --check. The result's status is 0 when all went well (and,
/// with --check, no file would change), 1 when --check found a file that
/// would change (its name is on a line of the output), 2 on a usage error
/// or a file that could not be read or written. `read_input` appends what
/// standard input holds to its argument and returns false when a read
/// fails; it is called only when standard input is named. Never throws.
run_result run_formatter(int argc, const char* const* argv, bool (*read_input)(std::string& text));
