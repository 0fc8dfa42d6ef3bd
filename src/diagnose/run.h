// A run that reports its errors as diagnostics: every error up to a limit,
// each with where it is and notes, in plain, gnu or json format. Asked for
// by --max-errors, --error-format or --color; a run without them never
// comes here. The driver feeds it the lines.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "diagnose/diagnostics.h"
#include "common/fatal.h"
#include "common/state.h"
#include "common/warnings.h"
#include "parse/extended.h"
#include "parse/parser.h"

#include "diagnose/explain.h"

/// The diagnostics of one run. Only one is active at a time: it is where
/// warnings and errors found away from their line are sent while it lives.
class diagnostic_run {
public:
    diagnostic_run(std::string file, const diagnostic_options& options, bool color);
    ~diagnostic_run();
    diagnostic_run(const diagnostic_run&) = delete;
    diagnostic_run& operator=(const diagnostic_run&) = delete;

    /// The whole source, for the lines that diagnostics found later name.
    void set_source(std::string_view source) { source_ = source; }

    /// The same, read from `path` only when a line is first wanted.
    void set_source_path(std::string path) { source_path_ = std::move(path); }

    /// Assembles one line that is no comment line (its text, line end
    /// included if it has one). An error is recorded, and the statement
    /// keeps its room, filled with zero words. Throws assembly_error once the run must stop: the limit
    /// reached, or memory full. Inline: a run with no error costs what a
    /// run without diagnostics does.
    template <bool extended = false>
    void assemble_line(std::string_view text)
    {
        text = start_line(text);
        try {
            if constexpr (extended)
                assemble_extended_line(text);
            else
                read_statement_line(text);
        } catch (const assembly_error& error) {
            recover(error, extended);
        }
    }

    /// The first half of assemble_line: notes the line and where its
    /// statement starts, in the run rather than in registers that the
    /// loop over the lines would have to keep, and gives the text to
    /// assemble.
    std::string_view start_line(std::string_view text)
    {
        // The parser then never copies the line, so every token it hands
        // on is a view into this text, and its place on the line is known.
        if (text.empty() || text.back() != '\n') [[unlikely]]
            text = with_line_feed(text);
        line_text_ = text;
        line_start_address_ = location_counter;
        return text;
    }

    /// The second half, after an error: records the error that stopped the
    /// line's statement (read at the extended level when `extended`) and
    /// keeps its room. Out of line, with the copy of
    /// a line, so that the loop over the lines stays small.
    [[gnu::cold, gnu::noinline]] void recover(const assembly_error& error, bool extended);

    /// Reports every reference left pending, one per line and name, in
    /// line order, within the limit; `source` is the whole source.
    void report_pending_references();

    /// Records an error that stopped the run (unless it is the stop this
    /// run threw itself).
    void record_stop(const assembly_error& error);

    /// Ends the run: drops an ignored-text warning whose text a message
    /// about an operand too many already names (the plain format keeps
    /// it, as a run without diagnostics does), and puts the diagnostics in
    /// line order (the plain format keeps the order found).
    void finish();

    bool has_errors() const { return errors_ > 0; }
    bool has_warnings() const { return warnings_ > 0; }

    /// Every diagnostic so far: in the order found, in line order once finished.
    const std::vector<diagnostic>& diagnostics() const { return diagnostics_; }

    /// Drops each fix for which keep(diagnostic, fix) is false.
    template <typename Keep>
    void keep_fixes(Keep keep)
    {
        for (diagnostic& d : diagnostics_)
            std::erase_if(d.fixes, [&](const diagnostic_fix& fix) { return !keep(d, fix); });
    }

    /// Everything for standard error, in the chosen format.
    std::string render() const;

private:
    [[gnu::cold, gnu::noinline]] std::string_view with_line_feed(std::string_view text);
    void drop_echoed_ignored_text();
    void add(diagnostic d);
    /// The diagnostic that `e` explains, about line `line` of text `line_text`.
    diagnostic diagnostic_from(explanation e, std::int64_t line, std::string_view line_text) const;
    /// Records `error` about line `line`; gives the label written without
    /// its ':', when that is the fault.
    /// `statement` is where on the line the statement that failed starts.
    std::optional<explanation::label_without_colon> record_error(const assembly_error& error,
                                                                 std::string_view line_text, std::int64_t line,
                                                                 std::size_t statement = 0);
    /// Keeps the room of `statement`, which `error` stopped, started at `start`.
    void keep_room(const assembly_error& error, std::string_view statement, std::uint32_t start);
    void record_warning(const found_warning& warning);
    [[noreturn]] void stop();
    /// Stops the run once the errors reach the limit.
    void stop_at_limit();
    static void error_sink(const assembly_error& error);
    static void warning_sink(const found_warning& warning);

    std::string file_;
    diagnostic_options options_;
    bool color_;
    std::vector<diagnostic> diagnostics_;
    std::vector<std::string> plain_; // each diagnostic's plain text, for the plain format
    std::int64_t errors_ = 0;
    std::int64_t warnings_ = 0;
    bool stopped_ = false;
    bool extended_ = false; // the level of the lines assembled, as their errors are explained
    bool limit_reached_ = false;
    std::string_view line_text_; // the line being assembled
    std::uint32_t line_start_address_ = 0;
    std::string line_copy_;      // a line with no line feed, given one
    std::string_view source_;
    std::string source_path_;
    std::string source_read_; // the source read again from source_path_
    std::vector<std::size_t> line_starts_; // made when first needed
    std::string_view source_line(std::int64_t number);
    std::optional<std::int64_t> definition_line(std::string_view label);
    const label_suggestion& suggestions_for(const std::string& name);
    static constexpr std::size_t max_names_suggested = 500;
    bool definitions_read_ = false;
    std::unordered_map<std::string, std::int64_t> definition_lines_; // first definition of each label
    std::unordered_map<std::string, label_suggestion> suggestions_;
    std::vector<std::string_view> labels_; // every defined label, when first wanted
};

