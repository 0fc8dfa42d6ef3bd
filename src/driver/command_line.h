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

#include <array>
#include <string>
#include <variant>

#include "common/command_options.h"
#include "driver/options.h"

/// Every option of assemble; "--" (the end of the options) aside. The
/// parser takes no option that is not here.
inline constexpr std::array<command_option, 12> assemble_option_table{{
    {"-o", option_value::file, false, {}, "write the image to PATH (- for standard output)"},
    {"-f", option_value::format, false, {}, "write the image in FORMAT"},
    {"-l", option_value::file, false, {}, "write a listing to PATH"},
    {"-m", option_value::file, false, {}, "write a symbol map to PATH"},
    {"-W", option_value::none, false, {}, "report warnings"},
    {"-Werror", option_value::none, false, {}, "make every warning an error"},
    {"--max-errors", option_value::number, true, {}, "report up to N errors (0: all)"},
    {"--error-format", option_value::choice, true, diagnostic_format_names, "how errors are written"},
    {"--color", option_value::choice, true, color_mode_names, "when gnu errors are coloured"},
    {"--extended", option_value::none, false, {}, "read the extended language (expressions, constants, .org, .include)"},
    {"-I", option_value::directory, false, {}, "look for included files in DIR too"},
    {"--version", option_value::none, false, {}, "print the version and the language level"},
}};

/// What assemble takes besides its options.
inline constexpr option_value assemble_operand = option_value::source;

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
