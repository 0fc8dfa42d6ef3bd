// The run of the assembler.
//
// The source is read in large blocks and cut into lines by their line
// feeds, found 64 bytes at a time; a line of any length is assembled whole.
// With a listing asked for, the source is held whole (mapped, where it can
// be), since the listing shows every line's text after the last one is
// assembled.
//
// The command line and the browser page go through one call,
// run_assembly, which assembles, checks for a pending reference and only
// then makes the outputs: the page's in memory, the command line's in
// their files, so a failed run never creates or changes one, and the write
// itself (output_file.h) leaves every old output whole when it fails or is
// interrupted.
#include "driver/driver.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <memory>
#include <new>
#include <optional>
#include <unistd.h>
#include <vector>

#include "common/fatal.h"
#include "common/files.h"
#include "common/state.h"
#include "common/warnings.h"
#include "driver/command_line.h"
#include "diagnose/run.h"
#include "common/memory.h"
#include "common/lines.h"
#include "output/listing.h"
#include "output/output_file.h"
#include "common/source_text.h"
#include "encode/tables.h"
#include "labels/labels.h"
#include "labels/symbols.h"
#include "driver/extended_run.h"
#include "parse/extended.h"
#include "parse/parser.h"

namespace {

/// True while the source is being read between two lines: memory that
/// runs out then was wanted for the next line, line_number + 1.
bool reading_next_line = false;

/// The diagnostics of a run that asked for them, while it assembles.
diagnostic_run* active_diagnostics = nullptr;

/// Counts and assembles one line, noting where it starts for a listing.
/// A caller that knows no listing is made says so with `may_be_listed`
/// false: a template argument, so that the many lines of such a run pay no
/// test each. With `diagnosed`, the line goes to the run's diagnostics,
/// where an error stops only its statement.
template <bool may_be_listed = true, bool diagnosed = false>
void count_and_assemble(std::string_view text)
{
    ++line_number;
    if constexpr (may_be_listed)
        note_line_start(location_counter);
    reading_next_line = false;
    if constexpr (diagnosed) {
        // A comment line is let go here, as assemble_line does, so that
        // it costs what it costs in any run.
        if (text.empty() || !is_comment_start(text.front()))
            active_diagnostics->assemble_line(text);
    } else {
        assemble_line(text);
    }
    reading_next_line = true;
}

/// Assembles the complete lines of `block` (see for_each_line), with
/// diagnostics when `diagnosed`.
template <bool diagnosed = false>
std::string_view feed_complete_lines(std::string_view block, std::string& carry)
{
    if constexpr (diagnosed)
        return for_each_line(block, carry, [](std::string_view line) { count_and_assemble<false, true>(line); });
    if (listing_enabled())
        return for_each_line(block, carry, [](std::string_view line) { count_and_assemble<true>(line); });
    return for_each_line(block, carry, [](std::string_view line) { count_and_assemble<false>(line); });
}

/// The line to name when memory runs out: the one being read or assembled.
std::int64_t line_out_of_memory()
{
    const std::int64_t line = reading_next_line ? line_number + 1 : line_number;
    return line > 0 ? line : 1;
}

/// Reads and assembles the whole source, block by block, with diagnostics
/// when `diagnosed` (and no listing). Throws the open message if it cannot
/// be read to its end. Never inlined: inlined into the run, its loop over
/// the lines is compiled less tightly.
template <bool diagnosed = false>
[[gnu::noinline]] void read_and_assemble_file(const char* path)
{
    const file_descriptor source = open_source(path);
    // A small source is read in one block of its own size (one byte more,
    // to see the end at once); a large one in blocks of read_block_bytes.
    std::size_t block_size = read_block_bytes;
    if (auto size = regular_file_size(source); size && *size < read_block_bytes)
        block_size = *size + 1;
    auto block = std::make_unique_for_overwrite<char[]>(block_size);
    std::string carry;
    while (std::size_t got = read_block(source, path, block.get(), block_size)) {
        std::string_view rest = feed_complete_lines<diagnosed>({block.get(), got}, carry);
        carry_unfinished_line(carry, rest);
    }
    if (carry.empty())
        return;
    if constexpr (diagnosed)
        count_and_assemble<false, true>(text_before_nul(carry));
    else
        count_and_assemble(text_before_nul(carry));
}

/// True while the run reads the extended language, whose lines are read
/// by a loop of their own (driver/extended_run.h).
bool extended_run = false;

/// Assembles every line of a source held in memory.
void feed_every_line(std::string_view text)
{
    if (extended_run) {
        assemble_extended_text(text, nullptr);
        return;
    }
    for_each_line_of(text, [](std::string_view line) { count_and_assemble(line); });
}

/// Assembles every line of a source held in memory, with diagnostics. A
/// function of its own, as read_and_assemble_file is, so that its loop is
/// compiled as tightly.
[[gnu::noinline]] void feed_every_line_diagnosed(std::string_view text)
{
    if (extended_run) {
        assemble_extended_text(text, active_diagnostics);
        return;
    }
    for_each_line_of(text, [](std::string_view line) { count_and_assemble<true, true>(line); });
}

/// Reads and assembles the source file at `path` in the run's language.
template <bool diagnosed = false>
void read_and_assemble(const char* path)
{
    if (extended_run)
        assemble_extended_text(read_whole_file(path), diagnosed ? active_diagnostics : nullptr);
    else
        read_and_assemble_file<diagnosed>(path);
}

void report_pending_reference()
{
    if (auto pending = first_pending_reference())
        fatal_error(diagnostic_kind::unresolved_label, {pending->line, pending->name});
}

/// The one assembling call: resets the state, runs `read_all_lines`
/// (which gives back the whole source text when a listing is asked for),
/// reports a pending reference, makes the image, and calls
/// make_outputs(result, source) for the rest while the listing's notes and
/// the labels are still there. A failure, -Werror's included (which is
/// found before any output is made), leaves only the warnings and the
/// message.
template <typename ReadAllLines, typename MakeOutputs>
assembly_result run_assembly(const assembly_options& options, ReadAllLines read_all_lines,
                              MakeOutputs make_outputs, diagnostic_run* diagnosed = nullptr)
{
    assembly_result result;
    reset_assembler();
    start_warnings(options.warnings || options.warnings_are_errors);
    start_listing(options.listing, options.extended);
    extended_run = options.extended;
    if (extended_run)
        start_extended_language(options.source_path, options.include_dirs,
                                options.listing ? note_included_line : nullptr);
    try {
        reading_next_line = true;
        const std::string_view source = read_all_lines();
        reading_next_line = false;
        // A run with diagnostics has reported every pending reference.
        if (diagnosed == nullptr)
            report_pending_reference();
        if (!options.warnings_are_errors || collected_warnings().empty()) {
            result.image = format_image(options.format, {memory_image.data(), image_end()});
            make_outputs(result, source);
        }
    } catch (const assembly_error& error) {
        result = {};
        result.status = 1;
        result.message = error.message();
        if (diagnosed != nullptr)
            diagnosed->record_stop(error);
    } catch (const std::bad_alloc&) {
        // A source too large for this machine's memory fails in order, like
        // any other error, rather than aborting.
        result = {};
        result.status = 1;
        const assembly_error out_of_memory = make_error(diagnostic_kind::out_of_memory, {line_out_of_memory()});
        result.message = out_of_memory.message();
        if (diagnosed != nullptr)
            diagnosed->record_stop(out_of_memory);
    }
    end_listing();
    result.warnings = collected_warnings();
    start_warnings(false);
    if (result.status == 0 && options.warnings_are_errors && !result.warnings.empty()) {
        assembly_result failed;
        failed.status = 1;
        failed.warnings = std::move(result.warnings);
        result = std::move(failed);
    }
    return result;
}

/// The listing and the symbol map asked for, made in memory.
void make_outputs_in_memory(const assembly_options& options, assembly_result& result, std::string_view source)
{
    // The symbol map is made once when both show it.
    if (options.symbol_map)
        result.symbol_map = make_symbol_map();
    if (options.listing)
        result.listing = make_listing(source, options.symbol_map ? &result.symbol_map : nullptr, &result.lines);
    result.words.assign(memory_image.begin(), memory_image.begin() + image_end());
}

/// Drops each fix of `run` that does not hold (see fix_checker), checked
/// against the source of `command`: `held`, if the run kept it whole, or
/// else read again. A source that cannot be read again (a FIFO, whose
/// opening would wait for a writer that has gone), or checked in the
/// memory there is, keeps no fix: none is proved.
void keep_fixes_that_hold(diagnostic_run& run, const assemble_command& command, std::optional<source_text>& held)
{
    const std::vector<diagnostic>& found = run.diagnostics();
    if (std::none_of(found.begin(), found.end(), [](const diagnostic& d) { return !d.fixes.empty(); }))
        return;
    const auto keep_none = [&] { run.keep_fixes([](const diagnostic&, const diagnostic_fix&) { return false; }); };
    struct stat status {};
    if (!held && (::stat(command.source.c_str(), &status) != 0 || !S_ISREG(status.st_mode))) {
        keep_none();
        return;
    }
    try {
        if (!held)
            held.emplace(command.source.c_str());
        fix_checker checker(held->text(), command.options);
        run.keep_fixes(
            [&](const diagnostic& d, const diagnostic_fix& fix) { return checker.holds(d.line, d.kind, fix); });
    } catch (const assembly_error&) {
        keep_none();
    } catch (const std::bad_alloc&) {
        keep_none();
    }
}

/// Runs one command: assembles the source, then writes every output. The
/// listing and the symbol map go into their files piece by piece as they
/// are formed, so neither is ever held whole in memory; the one output
/// named "-" is made whole, and written to standard output before any
/// file is renamed into place, so that its failure leaves every file old.
run_result run_command(const assemble_command& command)
{
    auto write_outputs = [&](assembly_result& result, std::string_view source) {
        std::vector<output_file> files;
        output_file standard_output{"-", {}, {}, 0, STDOUT_FILENO};
        if (command.image_path == "-")
            standard_output.content = std::move(result.image);
        else
            files.push_back({command.image_path, std::move(result.image)});
        if (command.listing_path == "-")
            standard_output.content = make_listing(source);
        else if (!command.listing_path.empty())
            files.push_back({command.listing_path, {}, [source](const content_sink& sink) { write_listing(source, sink); },
                             expected_listing_size(source)});
        if (command.symbol_map_path == "-")
            standard_output.content = make_symbol_map();
        else if (!command.symbol_map_path.empty())
            files.push_back({command.symbol_map_path, {}, write_symbol_map, expected_symbol_map_size()});
        if (command.image_path == "-" || command.listing_path == "-" || command.symbol_map_path == "-")
            files.push_back(std::move(standard_output));
        write_output_files(files);
    };

    assembly_result result;
    if (command.diagnostics.wanted()) {
        const bool color = use_color(command.diagnostics.color, ::isatty(STDERR_FILENO) == 1, std::getenv("NO_COLOR"));
        diagnostic_run run(command.source, command.diagnostics, color);
        active_diagnostics = &run;
        std::optional<source_text> source;
        // Lines found to be wrong after they were read (a pending
        // reference) are shown again: from the text held whole for a
        // listing, or else read again from the file.
        result = run_assembly(
            command.options,
            [&] {
                std::string_view text;
                if (command.options.listing) {
                    source.emplace(command.source.c_str());
                    text = source->text();
                    run.set_source(text);
                    feed_every_line_diagnosed(text);
                } else {
                    run.set_source_path(command.source);
                    read_and_assemble<true>(command.source.c_str());
                }
                run.report_pending_references();
                if (run.has_errors())
                    throw assembly_error::stop();
                return text;
            },
            write_outputs, &run);
        active_diagnostics = nullptr;
        run.finish();
        // JSON carries the fixes the server would offer: those that hold.
        // Checked after the run, since each check is a run of its own.
        if (command.diagnostics.format == diagnostic_format::json)
            keep_fixes_that_hold(run, command, source);
        return {result.status, run.render(), {}};
    }
    if (command.options.listing) {
        // The listing shows the lines' text, so the text is kept whole.
        std::optional<source_text> source;
        result = run_assembly(
            command.options,
            [&] {
                source.emplace(command.source.c_str());
                feed_every_line(source->text());
                return source->text();
            },
            write_outputs);
    } else {
        result = run_assembly(
            command.options,
            [&] {
                read_and_assemble(command.source.c_str());
                return std::string_view();
            },
            write_outputs);
    }
    std::string message = std::move(result.warnings) + result.message;
    return {result.status, std::move(message), {}};
}

} // namespace

void reset_assembler()
{
    reset_common_state();
    reset_labels();
    // A run at the base level after an extended one reads base lines again.
    extended_run = false;
}

void assemble_text(std::string_view text)
{
    feed_every_line(text);
    report_pending_reference();
}

assembly_result assemble_program(std::string_view source, const assembly_options& options)
{
    return run_assembly(
        options,
        [&] {
            feed_every_line(source);
            return source;
        },
        [&](assembly_result& result, std::string_view text) { make_outputs_in_memory(options, result, text); });
}

std::string language_names()
{
    std::string text;
    for (const statement_info& info : statement_table)
        (text += info.mnemonic) += ' ';
    text += '\n';
    for (std::string_view name : register_names)
        (text += name) += ' ';
    text += '\n';
    for (const directive_info& info : directive_table)
        (text += info.name) += ' ';
    text += '\n';
    for (std::string_view name : extended_directive_names)
        (text += name) += ' ';
    text += '\n';
    return text;
}

diagnosed_assembly assemble_program_diagnosed(std::string_view source, const assembly_options& options,
                                              const diagnostic_options& diagnostics, std::string file)
{
    diagnostic_run run(std::move(file), diagnostics, false);
    active_diagnostics = &run;
    diagnosed_assembly out;
    out.result = run_assembly(
        options,
        [&] {
            run.set_source(source);
            feed_every_line_diagnosed(source);
            run.report_pending_references();
            if (run.has_errors())
                throw assembly_error::stop();
            return source;
        },
        [&](assembly_result& result, std::string_view text) { make_outputs_in_memory(options, result, text); }, &run);
    active_diagnostics = nullptr;
    run.finish();
    out.result.message.clear();
    out.result.warnings.clear();
    out.diagnostics = run.diagnostics();
    const std::uint32_t words = std::min<std::uint32_t>(location_counter, memory_words);
    out.words.assign(memory_image.begin(), memory_image.begin() + words);
    for_each_constant([&](std::string_view name, const constant_info& info) { out.constants.emplace_back(name, info.value); });
    return out;
}

namespace {

/// Where line `line` (counting from 1) of `text` starts; the text's size
/// past its last line.
std::size_t line_start(std::string_view text, std::int64_t line)
{
    std::size_t at = 0;
    for (std::int64_t n = 1; n < line && at < text.size(); ++n) {
        const std::size_t line_feed = text.find('\n', at);
        at = line_feed == std::string_view::npos ? text.size() : line_feed + 1;
    }
    return at;
}

/// Assembles `source` as a fix is checked against it (see fix_checker):
/// every diagnostic's line and kind, and the words that lines `first` to
/// `last` take (the counter's advance over them).
fix_checker::outcome assemble_for_check(std::string_view source, const assembly_options& asked, std::int64_t first,
                                        std::int64_t last)
{
    assembly_options options;
    options.warnings = true;
    options.extended = asked.extended;
    options.source_path = asked.source_path;
    options.include_dirs = asked.include_dirs;
    diagnostic_options every_error;
    every_error.max_errors = 0;
    every_error.format = diagnostic_format::json;
    diagnostic_run run("", every_error, false);
    active_diagnostics = &run;
    fix_checker::outcome outcome;
    // The lines checked are fed apart, so that the counter is read at
    // their bounds; the run reads them as one text.
    const std::size_t from = line_start(source, first);
    const std::size_t to = from + line_start(source.substr(from), last - first + 2);
    run_assembly(
        options,
        [&] {
            run.set_source(source);
            feed_every_line_diagnosed(source.substr(0, from));
            const std::int64_t start = location_counter;
            feed_every_line_diagnosed(source.substr(from, to - from));
            outcome.words = static_cast<std::int64_t>(location_counter) - start;
            feed_every_line_diagnosed(source.substr(to));
            run.report_pending_references();
            if (run.has_errors())
                throw assembly_error::stop();
            return source;
        },
        [](assembly_result&, std::string_view) {}, &run);
    active_diagnostics = nullptr;
    run.finish();
    for (const diagnostic& d : run.diagnostics())
        outcome.places.emplace_back(d.line, d.kind);
    std::sort(outcome.places.begin(), outcome.places.end());
    return outcome;
}

} // namespace

fix_checker::fix_checker(std::string_view source, const assembly_options& options)
    : source_(source), options_(options)
{
}

bool fix_checker::holds(std::int64_t line, diagnostic_kind kind, const diagnostic_fix& fix)
{
    for (const verdict& known : verdicts_)
        if (known.line == line && known.kind == kind && known.fix.column == fix.column
            && known.fix.end_column == fix.end_column && known.fix.replacement == fix.replacement)
            return known.holds;
    const bool holds = check(line, kind, fix);
    verdicts_.push_back({line, kind, fix, holds});
    return holds;
}

bool fix_checker::check(std::int64_t line, diagnostic_kind kind, const diagnostic_fix& fix)
{
    const std::size_t start = line_start(source_, line);
    std::string_view text = source_.substr(start);
    text = text.substr(0, std::min(text.find('\n'), text.size()));
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    // An end before the start is an insertion.
    const std::int64_t end = std::max(fix.column, fix.end_column);
    if (line < 1 || start == source_.size() || fix.column < 1 || static_cast<std::size_t>(end - 1) > text.size())
        return false;
    std::string mended(source_.substr(0, start + static_cast<std::size_t>(fix.column - 1)));
    mended += fix.replacement;
    mended += source_.substr(start + static_cast<std::size_t>(end - 1));

    auto cached = std::find_if(before_.begin(), before_.end(), [&](const auto& entry) { return entry.first == line; });
    if (cached == before_.end()) {
        before_.emplace_back(line, assemble_for_check(source_, options_, line, line));
        cached = before_.end() - 1;
    }
    const outcome& before = cached->second;
    // A replacement of several lines makes the line those lines; the
    // lines after it move down by as many.
    const auto added = static_cast<std::int64_t>(std::count(fix.replacement.begin(), fix.replacement.end(), '\n'));
    outcome after = assemble_for_check(mended, options_, line, line + added);
    for (auto& place : after.places)
        if (place.first > line + added)
            place.first -= added;
        else if (place.first > line)
            place.first = line;
    std::sort(after.places.begin(), after.places.end());
    const std::pair<std::int64_t, diagnostic_kind> fault{line, kind};
    const auto count = [&](const outcome& o) { return std::count(o.places.begin(), o.places.end(), fault); };
    if (count(after) >= count(before))
        return false;
    if (!std::includes(before.places.begin(), before.places.end(), after.places.begin(), after.places.end()))
        return false;
    return after.words >= before.words;
}

run_result run_assembler(int argc, const char* const* argv)
{
    auto command = parse_command_line(argc, argv);
    if (auto* refusal = std::get_if<std::string>(&command))
        return {1, std::move(*refusal), {}};
    const assemble_command& asked = std::get<assemble_command>(command);
    if (asked.show_version)
        return {0, {}, version_text(asked.options)};
    return run_command(asked);
}
