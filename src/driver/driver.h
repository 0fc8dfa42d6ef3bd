// The assembler's run: command line, source reading, output files; and the
// one assembling call that the command line and the browser page share.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "common/files.h"
#include "driver/image_format.h"

/// What to make besides the image.
struct assembly_options {
    image_format format = image_format::hex;
    bool listing = false;             // fill assembly_result::listing
    bool symbol_map = false;          // fill assembly_result::symbol_map
    bool warnings = false;            // -W: collect warnings
    bool warnings_are_errors = false; // -Werror: a warning fails the run (collects them too)
};

/// What one assembly made. On a failure (status 1) only `warnings` and
/// `message` may hold text.
struct assembly_result {
    int status = 0;       // 0 or 1, as the program's exit status
    std::string image;    // the image in the chosen format (bytes)
    std::string listing;
    std::string symbol_map;
    std::string warnings; // every warning line, "Line N: warning: ...\n"
    std::string message;  // the error message, exactly as assemble prints it
};

/// Assembles source text with the given options; resets all state first.
/// Never throws.
assembly_result assemble_program(std::string_view source, const assembly_options& options);

/// Runs the assembler as `assemble` with the given arguments (argv[0] is
/// the program name). Resets all state first, so runs may follow each
/// other in one process. Writes the output files and the one named "-"
/// (to standard output); what goes to standard error is returned.
run_result run_assembler(int argc, const char* const* argv);

/// The output file name for a source argument: the directory part (up to
/// and including the last '/') kept, the last component cut at its first
/// '.', then `extension`.
std::string output_name_for(std::string_view argument, std::string_view extension = ".hex");

/// Clears every table and counter of the assembler.
void reset_assembler();

/// Assembles source text already in memory, line by line, as a run does
/// after reading the file, and reports a reference left waiting. Throws
/// assembly_error on the first error.
void assemble_text(std::string_view text);
