// The loop over the lines of a run of the extended language. It is apart
// from the base language's loops (driver.cpp), and built apart from
// link-time optimisation, so that those are compiled exactly as they are
// without it.
#pragma once

#include <string_view>

class diagnostic_run;

/// Assembles every line of `text` as the extended language, counting
/// lines and noting them for a listing; with `diagnosed`, each line goes
/// to the run's diagnostics, where an error stops only its statement.
void assemble_extended_text(std::string_view text, diagnostic_run* diagnosed);
