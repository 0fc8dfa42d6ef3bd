// A run with diagnostics. Each line is assembled as in any run; an error
// stops only its statement, whose room is then kept, filled with zero
// words, so that the addresses and branch distances after it are the ones
// the fixed source will have and the next error is a real one. Errors are
// kept in the order found; a pending reference that fails at its label's
// definition is reported then, for its own line.
#include "diagnose/run.h"

#include <algorithm>
#include <limits>
#include <sys/stat.h>

#include "common/source_text.h"
#include "common/state.h"
#include "common/warnings.h"
#include "diagnose/explain.h"
#include "encode/encode.h"
#include "encode/extended.h"
#include "labels/labels.h"
#include "parse/parser.h"
#include "parse/reading.h"

namespace {

diagnostic_run* active_run = nullptr;

/// Where `token` starts in `line`, when it is a view into it.
std::optional<std::size_t> offset_in(std::string_view line, std::optional<std::string_view> token)
{
    if (!token || line.empty())
        return std::nullopt;
    const auto line_start = reinterpret_cast<std::uintptr_t>(line.data());
    const auto at = reinterpret_cast<std::uintptr_t>(token->data());
    if (at < line_start || at + token->size() > line_start + line.size())
        return std::nullopt;
    return static_cast<std::size_t>(at - line_start);
}

} // namespace

diagnostic_run::diagnostic_run(std::string file, const diagnostic_options& options, bool color)
    : file_(std::move(file)), options_(options), color_(color)
{
    active_run = this;
    set_error_sink(&diagnostic_run::error_sink);
    set_warning_sink(&diagnostic_run::warning_sink);
}

diagnostic_run::~diagnostic_run()
{
    set_error_sink(nullptr);
    set_warning_sink(nullptr);
    active_run = nullptr;
}

void diagnostic_run::error_sink(const assembly_error& error)
{
    const std::int64_t line = error.line() > 0 ? error.line() : line_number;
    active_run->record_error(error, active_run->source_line(line), line);
}

void diagnostic_run::warning_sink(const found_warning& warning)
{
    active_run->record_warning(warning);
}

std::string_view diagnostic_run::source_line(std::int64_t number)
{
    if (number == line_number && !line_text_.empty())
        return line_text_;
    if (line_starts_.empty() && source_.empty() && !source_path_.empty()) {
        // Read again, once, when a diagnostic first names another line;
        // only a regular file: a FIFO's opening would wait for a writer
        // that has gone. Otherwise the lines are shown without their text.
        struct stat status {};
        if (::stat(source_path_.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
            try {
                const source_text again(source_path_.c_str());
                source_read_ = std::string(again.text());
            } catch (const assembly_error&) {
            }
        }
        source_ = source_read_;
    }
    if (line_starts_.empty()) {
        line_starts_.push_back(0);
        for (std::size_t at = source_.find('\n'); at != std::string_view::npos; at = source_.find('\n', at + 1))
            line_starts_.push_back(at + 1);
    }
    if (number < 1 || static_cast<std::size_t>(number) > line_starts_.size())
        return {};
    const std::size_t start = line_starts_[static_cast<std::size_t>(number - 1)];
    const std::size_t end = static_cast<std::size_t>(number) < line_starts_.size()
                                ? line_starts_[static_cast<std::size_t>(number)]
                                : source_.size();
    // A NUL byte ends a line's text, as when it is assembled.
    const std::string_view line = source_.substr(start, end - start);
    return line.substr(0, std::min(line.find('\0'), line.size()));
}

void diagnostic_run::add(diagnostic d)
{
    diagnostics_.push_back(std::move(d));
}

void diagnostic_run::finish()
{
    drop_echoed_ignored_text();
    // Written in line order, whatever the order found: a reference is
    // found wrong when its label is defined or at the end, a warning of an
    // earlier line when a later one shows it. On one line they keep the
    // order found; those about no line come last.
    std::stable_sort(diagnostics_.begin(), diagnostics_.end(), [](const diagnostic& a, const diagnostic& b) {
        const auto place = [](const diagnostic& d) {
            return d.line > 0 ? d.line : std::numeric_limits<std::int64_t>::max();
        };
        return place(a) < place(b);
    });
}

void diagnostic_run::drop_echoed_ignored_text()
{
    // The text an operand too many leaves is said once, by that message.
    // Its error may come long after the warning (a pending reference's,
    // at the end of the run), so the pass is made once, at the end.
    std::unordered_multimap<std::int64_t, const diagnostic*> extra;
    for (const diagnostic& d : diagnostics_)
        if ((d.kind == diagnostic_kind::too_many_operands || d.kind == diagnostic_kind::extra_operand) && d.column > 0)
            extra.emplace(d.line, &d);
    if (extra.empty())
        return;
    auto named = [&](const diagnostic& ignored) {
        if (ignored.kind != diagnostic_kind::ignored_text)
            return false;
        const auto [first, last] = extra.equal_range(ignored.line);
        return std::any_of(first, last, [&](const auto& each) {
            const diagnostic& e = *each.second;
            return ignored.column >= e.column && ignored.column < std::max(e.end_column, e.column + 1);
        });
    };
    std::vector<bool> drop(diagnostics_.size());
    for (std::size_t i = 0; i < diagnostics_.size(); ++i)
        drop[i] = named(diagnostics_[i]);
    std::size_t kept = 0;
    for (std::size_t i = 0; i < diagnostics_.size(); ++i) {
        if (drop[i]) {
            --warnings_;
            continue;
        }
        if (kept != i)
            diagnostics_[kept] = std::move(diagnostics_[i]);
        ++kept;
    }
    diagnostics_.resize(kept);
}

void diagnostic_run::stop_at_limit()
{
    if (options_.max_errors > 0 && errors_ >= options_.max_errors) {
        limit_reached_ = true;
        stop();
    }
}

void diagnostic_run::stop()
{
    stopped_ = true;
    throw assembly_error::stop();
}

diagnostic diagnostic_run::diagnostic_from(explanation e, std::int64_t line, std::string_view line_text) const
{
    diagnostic d;
    d.file = file_;
    d.line = line;
    d.column = e.column;
    d.end_column = e.end_column;
    d.kind = e.kind;
    d.message = std::move(e.message);
    d.notes = std::move(e.notes);
    d.fixes = std::move(e.fixes);
    d.source_line = std::string(line_text);
    d.has_source_line = !line_text.empty();
    return d;
}

std::optional<explanation::label_without_colon>
diagnostic_run::record_error(const assembly_error& error, std::string_view line_text, std::int64_t line,
                             std::size_t statement)
{
    // The statement is explained alone, and its places shifted back.
    const std::string_view text = line_text.substr(std::min(statement, line_text.size()));
    const std::optional<std::size_t> offset = line == line_number ? offset_in(text, error.token()) : std::nullopt;
    explanation e = explain_error(text, {error.kind(), error.headline(), error.token(), offset, error.value(), extended_});
    if (statement > 0 && e.column > 0) {
        const auto shift = static_cast<std::int64_t>(statement);
        e.column += shift;
        e.end_column += shift;
        for (diagnostic_fix& fix : e.fixes) {
            fix.column += shift;
            fix.end_column += shift;
        }
    }
    const std::optional<explanation::label_without_colon> relabel = e.relabel;
    diagnostic d = diagnostic_from(std::move(e), line, line_text);
    const bool memory_full = error.kind() == diagnostic_kind::memory_full || error.kind() == diagnostic_kind::out_of_memory;
    add(std::move(d));
    plain_.push_back(error.message());
    ++errors_;
    if (memory_full)
        stop();
    stop_at_limit();
    return relabel;
}

void diagnostic_run::record_warning(const found_warning& warning)
{
    const std::int64_t line = warning.line;
    const std::string_view text = source_line(line);
    const std::optional<std::size_t> offset = line == line_number ? offset_in(text, warning.quoted) : std::nullopt;
    explanation e = explain_warning(text, {warning.kind, std::string(warning.headline), warning.quoted, offset, {}});
    diagnostic d = diagnostic_from(std::move(e), line, text);
    d.severity = diagnostic_severity::warning;
    add(std::move(d));
    plain_.push_back(format_message("Line %d: warning: ", {line}) + std::string(warning.plain));
    ++warnings_;
}

std::string_view diagnostic_run::with_line_feed(std::string_view text)
{
    line_copy_.assign(text);
    line_copy_ += '\n';
    return line_copy_;
}

void diagnostic_run::recover(const assembly_error& error, bool extended)
{
    if (stopped_)
        throw;
    extended_ = extended;
    const std::string_view text = line_text_;
    const std::optional<explanation::label_without_colon> relabel = record_error(error, text, line_number);
    if (!relabel) {
        keep_room(error, text, line_start_address_);
        return;
    }
    // A label without its ':': defined, and the statement after it
    // assembled, as the mended line will be, so that neither the uses of
    // the label nor the addresses after it give errors of their own.
    const std::string_view label = text.substr(relabel->offset, relabel->length);
    const std::string_view rest = text.substr(relabel->statement);
    if (!extended)
        define_label_here(label);
    const std::uint32_t start = location_counter;
    try {
        // The extended language's label may clash with a constant: an
        // error of the line, as the mended line's would be.
        if (extended) {
            define_extended_label(label);
            assemble_extended_line(rest);
        } else
            read_statement_line(rest);
    } catch (const assembly_error& again) {
        if (stopped_)
            throw;
        record_error(again, text, line_number, relabel->statement);
        keep_room(again, rest, start);
    }
}

void diagnostic_run::keep_room(const assembly_error& error, std::string_view statement, std::uint32_t start)
{
    if (location_counter != start)
        return;
    const std::uint32_t room =
        explain_error(statement, {error.kind(), error.headline(), std::nullopt, std::nullopt, std::nullopt}).room;
    if (room == 0)
        return;
    const std::uint32_t first = location_counter;
    if (first + room > memory_words) {
        try {
            program_too_large();
        } catch (const assembly_error& full) {
            record_error(full, line_text_, line_number); // memory full ends the run whatever the limit
        }
    }
    location_counter = first + room;
    for (std::uint32_t i = 0; i < room; ++i)
        patch_word(first + i, 0);
}

std::optional<std::int64_t> diagnostic_run::definition_line(std::string_view label)
{
    // The first line whose first word holds a ':' and names the label
    // before it (the first definition stands). Read from the text once, so
    // the label table needs no more than it has.
    if (!definitions_read_) {
        definitions_read_ = true;
        source_line(1);
        for (std::size_t i = 0; i < line_starts_.size(); ++i) {
            if (const std::optional<line_part> label = label_of(source_line(static_cast<std::int64_t>(i + 1))))
                definition_lines_.emplace(std::string(label->text), static_cast<std::int64_t>(i + 1));
        }
    }
    const auto found = definition_lines_.find(std::string(label));
    if (found == definition_lines_.end())
        return std::nullopt;
    return found->second;
}

const label_suggestion& diagnostic_run::suggestions_for(const std::string& name)
{
    if (const auto found = suggestions_.find(name); found != suggestions_.end())
        return found->second;
    // Each name is compared with every label: past a few hundred names
    // never defined (no student's typo), the rest get no suggestion.
    static const label_suggestion no_notes;
    if (suggestions_.size() >= max_names_suggested)
        return no_notes;
    if (labels_.empty())
        for_each_label([&](std::string_view label, std::uint32_t) { labels_.push_back(label); });
    return suggestions_[name] =
               label_suggestions(name, labels_, [this](std::string_view label) { return definition_line(label); });
}

void diagnostic_run::report_pending_references()
{
    line_text_ = {};
    // One look, as any run takes, before they are all gathered.
    if (!first_pending_reference())
        return;
    for (const unresolved_reference& pending : pending_references()) {
        const assembly_error error = make_error(diagnostic_kind::unresolved_label, {pending.line, pending.name});
        const std::string_view text = source_line(pending.line);
        explanation e = explain_unresolved(text, error.headline(), pending.name, suggestions_for(pending.name));
        add(diagnostic_from(std::move(e), pending.line, text));
        plain_.push_back(error.message());
        ++errors_;
        stop_at_limit();
    }
}

void diagnostic_run::record_stop(const assembly_error& error)
{
    if (stopped_ || error.message().empty())
        return;
    stopped_ = true;
    const std::int64_t line = error.line();
    // Out of memory, the line is not read again: it may be what did not
    // fit; and the labels, no longer needed, make room for the report.
    const bool out_of_memory = error.kind() == diagnostic_kind::out_of_memory;
    if (out_of_memory)
        reset_labels();
    const std::string_view text = line > 0 && !out_of_memory ? source_line(line) : std::string_view{};
    if (line > 0) {
        try {
            record_error(error, text, line);
        } catch (const assembly_error&) {
            // the stop that record_error throws for memory full
        }
        return;
    }
    diagnostic d;
    d.file = file_;
    d.kind = error.kind();
    d.message = error.headline();
    add(std::move(d));
    plain_.push_back(error.message());
    ++errors_;
}

std::string diagnostic_run::render() const
{
    std::string out;
    switch (options_.format) {
    case diagnostic_format::plain:
        for (const std::string& text : plain_)
            out += text;
        break;
    case diagnostic_format::gnu:
        for (const diagnostic& d : diagnostics_)
            out += render_gnu(d, color_);
        out += render_summary(errors_, warnings_, limit_reached_);
        break;
    case diagnostic_format::json:
        out = render_json(diagnostics_);
        break;
    }
    return out;
}
