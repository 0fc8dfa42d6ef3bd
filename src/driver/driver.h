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
#include <utility>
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
    /// The extended language's constants and their values, in order of
    /// definition, as the run left them.
    std::vector<std::pair<std::string, std::int32_t>> constants;
};

/// assemble_program with diagnostics, as the command line makes them with
/// `diagnostics` (its format aside): every error within the limit, each
/// with its place, code and notes, and every warning, named as from
/// `file`. An editor's view of a source.
diagnosed_assembly assemble_program_diagnosed(std::string_view source, const assembly_options& options,
                                              const diagnostic_options& diagnostics, std::string file = "prog.s");

/// Proves the fixes offered for one source right. A fix is right when the
/// whole source with it applied, assembled at the source's level with
/// warnings on and every error reported, no longer has that fault on
/// that line, has no error or warning anywhere that the source did not
/// have, and gives the mended line at least the words the line was given:
/// so a label that the fix defines or takes away, a second definition, a
/// branch distance or a constant of another line counts. Each check is
/// two runs over the source (the one as it is made once a line), and each
/// verdict is kept.
class fix_checker {
public:
    /// `source` (the whole text) must outlive the checker; `options` give
    /// the level and where included files are looked for.
    fix_checker(std::string_view source, const assembly_options& options);

    /// True when `fix`, an edit of line `line` (counting from 1; the fix's
    /// columns count its bytes from 1, its line end left off), certainly
    /// mends a diagnostic of kind `kind` there.
    bool holds(std::int64_t line, diagnostic_kind kind, const diagnostic_fix& fix);

    std::string_view source() const { return source_; }

    /// What a run gives for the comparison: each diagnostic's line and
    /// kind, sorted, and the words that the lines checked take.
    struct outcome {
        std::vector<std::pair<std::int64_t, diagnostic_kind>> places;
        std::int64_t words = 0;
    };

private:
    bool check(std::int64_t line, diagnostic_kind kind, const diagnostic_fix& fix);

    struct verdict {
        std::int64_t line;
        diagnostic_kind kind;
        diagnostic_fix fix;
        bool holds;
    };
    std::string_view source_;
    assembly_options options_;
    std::vector<std::pair<std::int64_t, outcome>> before_; // the source as it is, by line checked
    std::vector<verdict> verdicts_; // each fix checked, for an editor that asks again
};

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
