// The assembler's run: command line, source reading, output file.
#pragma once

#include <string>
#include <string_view>

#include "common/files.h"

/// Runs the assembler as `assemble` with the given arguments (argv[0] is
/// the program name). Resets all state first, so runs may follow each
/// other in one process. Writes only the output file; never standard
/// output or standard error.
run_result run_assembler(int argc, const char* const* argv);

/// The output file name for a source argument: the directory part (up to
/// and including the last '/') kept, the last component cut at its first
/// '.', then ".hex".
std::string output_name_for(std::string_view argument);

/// Clears every table and counter of the assembler.
void reset_assembler();

/// Assembles source text already in memory, line by line, as a run does
/// after reading the file, and reports a reference left waiting. Throws
/// assembly_error on the first error.
void assemble_text(std::string_view text);
