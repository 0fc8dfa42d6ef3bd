// The statement parser: one source line to label, statement and operands.
//
// This folder owns the source language's syntax: the scanner (the classes
// of each byte and the cursor over a line, scanner.h) and the statement
// parser, which hands each statement to encode. It may include encode,
// labels and common.
#pragma once

#include <string_view>

/// Assembles one line of source text (its line end may be included):
/// defines its label, if any, then encodes its statement at
/// location_counter and advances location_counter past the statement's
/// words. A blank line or a comment line does nothing. Ends the run
/// (assembly_error) on the first error.
void assemble_line(std::string_view line);
