// The statement parser: one source line to label, statement and operands.
#pragma once

#include <string_view>

/// Assembles one line of source text (its line end may be included):
/// defines its label, if any, then encodes its statement at
/// location_counter and advances location_counter past the statement's
/// words. Ends the run (assembly_error) on the first error.
void assemble_line(std::string_view line);
