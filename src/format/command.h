// The assemble-format command: its arguments, its files and its exit
// status.
#pragma once

#include <string>

#include "common/files.h"

/// Runs the formatter as `assemble-format` with the given arguments
/// (argv[0] is the program name): each named file (standard input when
/// none, or "-") laid out to standard output, in place with -i, or only
/// checked with --check. The result's status is 0 when all went well (and,
/// with --check, no file would change), 1 when --check found a file that
/// would change (its name is on a line of the output), 2 on a usage error
/// or a file that could not be read or written. `read_input` gives what
/// standard input holds (it may throw assembly_error), called only when
/// standard input is named. Never throws.
run_result run_formatter(int argc, const char* const* argv, std::string (*read_input)());
