// The statement parser: one source line to label, statement and operands.
#pragma once

#include <string_view>

/// Assembles a line that holds more than white space and a comment; see
/// assemble_line.
void assemble_statement_line(std::string_view line);

/// Assembles one line of source text (its line end may be included):
/// defines its label, if any, then encodes its statement at
/// location_counter and advances location_counter past the statement's
/// words. Ends the run (assembly_error) on the first error.
inline void assemble_line(std::string_view line)
{
    // A comment line most often starts with its ';', '!' or '#': it is let
    // go here without a call.
    if (!line.empty() && (line[0] == ';' || line[0] == '!' || line[0] == '#'))
        return;
    assemble_statement_line(line);
}
