// Diagnostics for people and for tools: an error or warning with where it
// is (file, line, byte columns), its kind (with a stable code) and notes
// that say what to do about it, written the way compilers write theirs
// ("gnu", which editors read as file:line:column) or as one JSON array.
//
// The diagnose folder sits above parse, encode and labels and below the
// driver: it owns what a run with diagnostics adds (recovery after an
// error, the explanation of a fault, suggestions, rendering).
//
// Nothing here runs on a line that assembles: a diagnostic is made only
// once something went wrong.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/diagnostic_kinds.h"

/// A note attached to a diagnostic; a line or column of 0 means the
/// diagnostic's own.
struct diagnostic_note {
    std::int64_t line = 0;
    std::int64_t column = 0;
    std::string message;
};

/// An edit that may mend a diagnostic's fault: the bytes from column to
/// end_column (from 1, end one past the last; equal to insert) of the
/// diagnostic's line become `replacement`. Offered to a user (by the
/// server, and in JSON output) only once a run of the source so mended
/// showed that it is right (see fix_checker).
struct diagnostic_fix {
    std::int64_t column = 0;
    std::int64_t end_column = 0;
    std::string replacement;
    std::string title;
};

/// One diagnostic; its code is its kind's. Columns count bytes from 1; end_column is one past the
/// last byte marked. A line of 0 is about the file as a whole (no column);
/// a column of 0 is about the line as a whole.
struct diagnostic {
    std::string file;
    std::int64_t line = 0;
    std::int64_t column = 0;
    std::int64_t end_column = 0;
    diagnostic_severity severity = diagnostic_severity::error;
    diagnostic_kind kind = diagnostic_kind::malformed_statement;
    std::string message; // one sentence, no line end
    std::vector<diagnostic_note> notes;
    std::vector<diagnostic_fix> fixes;
    std::string source_line; // the line's text without its line end, echoed in gnu format
    bool has_source_line = false;
};

/// How diagnostics are written on standard error.
enum class diagnostic_format : std::uint8_t { plain, gnu, json };
/// Their names on the command line, in the order of the enum.
inline constexpr std::array<std::string_view, 3> diagnostic_format_names{"plain", "gnu", "json"};

/// When gnu diagnostics are coloured.
enum class color_mode : std::uint8_t { automatic, always, never };
/// Their names on the command line, in the order of the enum.
inline constexpr std::array<std::string_view, 3> color_mode_names{"auto", "always", "never"};

/// How errors are reported: every one up to a limit, where each is, and
/// in which format.
struct diagnostic_options {
    diagnostic_format format = diagnostic_format::plain;
    std::int64_t max_errors = 1; // 0: no limit
    color_mode color = color_mode::automatic;

    /// True when a run reports anything but today's plain first error.
    bool wanted() const { return format != diagnostic_format::plain || max_errors != 1; }
};

/// True when colour is to be used: always, or automatic with standard
/// error a terminal and NO_COLOR unset or empty (`no_color` is its value,
/// or null).
bool use_color(color_mode mode, bool stderr_is_terminal, const char* no_color);

/// One diagnostic and its notes in gnu format, each line ended by '\n'.
std::string render_gnu(const diagnostic& d, bool color);

/// The lines that end gnu output, as compilers end theirs: "stopping
/// after N errors" when the limit cut the run short, then "3 errors and 1
/// warning generated."; nothing when nothing was reported.
std::string render_summary(std::int64_t errors, std::int64_t warnings, bool limit_reached);

/// All of them as one JSON array (a line end after it), each with its
/// notes and its fixes as given.
std::string render_json(const std::vector<diagnostic>& all);

/// `text` as the body of a JSON string: quote, backslash and control bytes
/// escaped; bytes that are not UTF-8 become U+FFFD, so the output is
/// always valid.
std::string json_escape(std::string_view text);

/// The line as gnu format echoes it: tabs expanded to the next multiple of
/// eight columns, other bytes as they are; its line end (CR, LF) left off.
std::string expand_tabs(std::string_view line);

/// The display column (from 0) where byte `offset` of `line` stands, in
/// the cells of a terminal (a character of several bytes takes one, an
/// East Asian wide one or an emoji two, a byte that is no UTF-8 one), once
/// tabs are expanded.
std::size_t display_column(std::string_view line, std::size_t offset);

