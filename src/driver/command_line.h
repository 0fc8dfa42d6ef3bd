// The command line of assemble with two or more arguments: options and one
// source, in any order.
//
//   assemble [-o PATH] [-f FORMAT] [-l PATH] [-m PATH] [-W] [-Werror]
//            [--max-errors=N] [--error-format=plain|gnu|json]
//            [--color=auto|always|never] [--extended] [-I DIR]... [--] FILE.s
//   assemble --version [--extended] ...
//
// With exactly one argument the command line is today's: that argument is
// the source, whatever it looks like.
#pragma once

#include <string>
#include <variant>

#include "driver/options.h"

/// The run that `argv` asks for, or the refusal to print (usage text
/// included). With one argument the source is that argument as it is, and
/// an output that is the source itself is refused without the usage text.
/// Refuses an unknown option, a missing option value, an option given
/// twice, an unknown format, a second source or none (with the usage text
/// alone, as for a wrong number of arguments), a source without ".s", and
/// outputs that would go to one file, or two to standard output,
/// or over the source itself. Reads no file. With --version among two or
/// more arguments, the command only asks for the version (no source needed).
std::variant<assemble_command, std::string> parse_command_line(int argc, const char* const* argv);
