// The assembler's run: source reading, the loop over lines, the outputs
// asked for; and the one assembling call that the command line and the browser page share.
//
// The driver folder owns the run: it may include every folder below it,
// and reaches the parser only through assemble_line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnose/diagnostics.h"

#include "common/files.h"
#include "driver/options.h"
#include "output/listing.h"

/// What one assembly made. On a failure (status 1) only `warnings` and
/// `message` may hold text.
struct assembly_result {
    int status = 0;       // 0 or 1, as the program's exit status
    std::string image;    // the image in the chosen format (bytes)
    std::string listing;
    std::string symbol_map;
    std::string warnings; // every warning line, "Line N: warning: ...\n"
    std::string message;  // the error message, exactly as assemble prints it
    std::vector<std::uint16_t> words; // the memory image's words
    std::vector<listed_line> lines;    // each source line's place, with the listing
};

/// Assembles source text with the given options; resets all state first.
/// On success `words` holds the image's words too, and `lines` each line's
/// place when the listing is made. Never throws.
assembly_result assemble_program(std::string_view source, const assembly_options& options);

/// The names the language knows, for an editor's highlighting and
/// completion: one line each of the mnemonics (the pseudo-instructions
/// among them), the register names, the directive names and the
/// directives the extended language adds, each name followed by a blank,
/// in lower case (the language ignores letter case in all of them).
std::string language_names();

/// What assemble_program_diagnosed made: the result as assemble_program
/// gives it (its message empty), and every diagnostic.
struct diagnosed_assembly {
    assembly_result result;
    std::vector<diagnostic> diagnostics;
    /// The words as far as assembled (a line with an error holds zeros in
    /// its room), failed run or not.
    std::vector<std::uint16_t> words;
};

/// assemble_program with diagnostics, as the command line makes them with
/// `diagnostics` (its format aside): every error within the limit, each
/// with its place, code and notes, and every warning, named as from
/// `file`. An editor's view of a source.
diagnosed_assembly assemble_program_diagnosed(std::string_view source, const assembly_options& options,
                                              const diagnostic_options& diagnostics, std::string file = "prog.s");

/// True when `fix` certainly mends a diagnostic of kind `kind` on `line`
/// (its text, line end left off; the fix's columns count its bytes from
/// 1): the line so mended, assembled alone with warnings on, no longer has
/// that fault, has no error or warning the line did not have, and takes
/// at least the words the line was given. Only such fixes are offered.
bool fix_holds(std::string_view line, diagnostic_kind kind, const diagnostic_fix& fix);

/// Runs the assembler as `assemble` with the given arguments (argv[0] is
/// the program name). Resets all state first, so runs may follow each
/// other in one process. Writes the output files and the one named "-"
/// (to standard output); what goes to standard error is returned.
run_result run_assembler(int argc, const char* const* argv);

/// Clears every table and counter of the assembler.
void reset_assembler();

/// Assembles source text already in memory, line by line, as a run does
/// after reading the file, and reports a reference left pending. Throws
/// assembly_error on the first error.
void assemble_text(std::string_view text);
