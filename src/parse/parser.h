// The statement parser: one source line to label, statement and operands.
//
// This folder owns the source language's syntax: the scanner (the classes
// of each byte and the cursor over a line, scanner.h), the statement
// parser, which hands each statement to encode, and the loose reading of
// a line that the tools share (reading.h). It may include encode, labels
// and common.
#pragma once

#include <string_view>

#include "common/text.h"

/// assemble_line for a line that may hold a statement: the parser's own.
void read_statement_line(std::string_view line);

/// Assembles one line of source text (its line end may be included):
/// defines its label, if any, then encodes its statement at
/// location_counter and advances location_counter past the statement's
/// words. A blank line or a comment line does nothing. Ends the run
/// (assembly_error) on the first error.
inline void assemble_line(std::string_view line)
{
    // A comment line most often starts with its ';', '!' or '#': it is let
    // go here, in the caller, without a call. Measured on a source of
    // comment lines: 54 instructions a line, against 81 with the call.
    if (!line.empty() && is_comment_start(line.front()))
        return;
    read_statement_line(line);
}
