// The layout.
//
//   label:  mnemonic operand, operand, operand      ; comment
//   ^1      ^9                                      ^33
//
// Two passes over the source. The first assembles it line by line as the
// assembler does, with the source events on, and lays out each line from
// the tokens the assembler reported for it (a line is never read again
// here); what the line did (its words, the labels it defined and named,
// its warnings) is kept for each line whose layout differs. The second
// assembles the laid-out source the same way, each line in its place and
// numbered as before, and compares what each changed line did with what
// the original line did. The first line that differs is put back as it was
// and the second pass starts again, until none differs: every line before
// the first difference did the same, so each line is checked in the state
// the original program has there. A line that does not assemble cleanly,
// or holds text the layout has no place for, is left exactly as it is.
#include "format/format.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>

#include "common/fatal.h"
#include "common/lines.h"
#include "common/source_events.h"
#include "common/state.h"
#include "common/text.h"
#include "common/warnings.h"
#include "labels/labels.h"
#include "parse/parser.h"

namespace {

/// What each line of the source is, for the layout of the lines around it.
enum class line_kind : std::uint8_t {
    blank,          // white space only
    comment,        // a comment line starting at column 1
    indented_comment,
    label_first,    // a line whose first token stands at column 1
    statement_first // a line whose first token is a statement, at the statement column
};

struct token {
    source_role role;
    std::string_view text;
};

/// What is being assembled: the tokens the assembler reports and the
/// warnings it finds for one line.
struct line_watch {
    std::vector<token> tokens;
    std::string warnings;
};

line_watch* watched = nullptr;

void observe_token(void*, const source_event& event)
{
    watched->tokens.push_back({event.role, event.text});
}

void collect_warning(const found_warning& warning)
{
    if (watched == nullptr)
        return;
    watched->warnings += std::to_string(warning.line);
    watched->warnings += ':';
    watched->warnings += std::to_string(static_cast<int>(warning.kind));
    watched->warnings += ':';
    watched->warnings += warning.headline;
    watched->warnings += '\n';
}

/// The source events and warnings go to this formatter for the length of
/// a scope.
class watching {
public:
    explicit watching(line_watch& watch)
    {
        watched = &watch;
        set_warning_sink(&collect_warning);
    }
    ~watching()
    {
        observe_source(nullptr, nullptr);
        set_warning_sink(nullptr);
        start_warnings(false);
        watched = nullptr;
    }
    watching(const watching&) = delete;
    watching& operator=(const watching&) = delete;
};

/// Appends `text` behind its length, so that records of names compare as
/// whole names.
void append_text(std::string& out, std::string_view text)
{
    const auto size = static_cast<std::uint32_t>(text.size());
    out.append(reinterpret_cast<const char*>(&size), sizeof size);
    out.append(text);
}

/// Appends to `out` what a line did, from `start` (location_counter
/// before it) on: where the counter stands after it, its words, the labels
/// it defined and named, its warnings, and its error, if it failed.
void append_effect(std::string& out, std::uint32_t start, const line_watch& watch, const std::string* error)
{
    // The counters and the words (at most six) in one append: every line
    // checked has them.
    std::array<std::uint32_t, 2 + 3> fixed{start, location_counter};
    const std::uint32_t words = std::min<std::uint32_t>(location_counter - start, 6);
    std::memcpy(&fixed[2], &memory_image[start], words * sizeof(std::uint16_t));
    out.append(reinterpret_cast<const char*>(fixed.data()), 8 + words * sizeof(std::uint16_t));
    for (std::uint32_t address = start + words; address < location_counter; ++address) {
        const std::uint16_t word = memory_image[address];
        out.append(reinterpret_cast<const char*>(&word), sizeof word);
    }
    for (const token& t : watch.tokens) {
        if (t.role == source_role::label_definition)
            out += 'D';
        else if (t.role == source_role::label_reference)
            out += 'R';
        else
            continue;
        append_text(out, t.text);
    }
    append_text(out, watch.warnings);
    if (error != nullptr) {
        out += 'E';
        append_text(out, *error);
    }
}

/// Assembles one line (`content`, without its line end; `line_feed`
/// when a line feed follows it in memory) in its place as line `number`,
/// with its tokens and warnings in `watch` when `observed`. `content` is
/// left as the text the tokens are views into. Returns the error's
/// message when it failed.
std::optional<std::string> assemble_in_place(std::string_view& content, bool line_feed, std::int64_t number,
                                             line_watch& watch, bool observed, std::string& scratch)
{
    watch.tokens.clear();
    watch.warnings.clear();
    line_number = number;
    // The parser hands on views into the text it is given when the text
    // ends in a line feed: then every token is a view into this line.
    std::string_view text;
    if (line_feed && std::memchr(content.data(), '\0', content.size()) == nullptr) {
        text = std::string_view(content.data(), content.size() + 1);
    } else {
        scratch.assign(text_before_nul(content));
        scratch += '\n';
        text = scratch;
        content = std::string_view(scratch).substr(0, scratch.size() - 1);
    }
    observe_source(observed ? &observe_token : nullptr, nullptr);
    std::optional<std::string> failure;
    try {
        assemble_line(text);
    } catch (const assembly_error& error) {
        failure = error.message();
    } catch (const std::bad_alloc&) {
        failure = "out of memory";
    }
    // The warnings were handed to the sink: the run's own text of them is
    // not kept.
    if (!collected_warnings().empty())
        start_warnings(warnings_enabled());
    return failure;
}

/// Columns that `text` takes: its UTF-8 characters.
std::size_t columns_of(std::string_view text)
{
    std::size_t columns = 0;
    for (char c : text)
        columns += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return columns;
}

/// Pads `out` with blanks up to column `column` (from 1), or by one blank
/// when it already reaches it.
void pad_to(std::string& out, std::size_t column)
{
    const std::size_t used = columns_of(out);
    out.append(used + 1 < column ? column - 1 - used : 1, ' ');
}

void append_lower(std::string& out, std::string_view text)
{
    const std::size_t at = out.size();
    out.append(text);
    for (std::size_t i = at; i < out.size(); ++i)
        if (out[i] >= 'A' && out[i] <= 'Z')
            out[i] = static_cast<char>(out[i] - 'A' + 'a');
}

std::string_view without_trailing_white(std::string_view text)
{
    while (!text.empty() && is_white_space(text.back()))
        text.remove_suffix(1);
    return text;
}

bool all_white(std::string_view text)
{
    for (char c : text)
        if (!is_white_space(c))
            return false;
    return true;
}

/// The layout of a line that assembled, from the tokens the assembler
/// reported for it; none when its text holds anything the layout has no
/// place for (text after the last operand that is no comment, text an
/// operand's first space cut off), so that the line is kept as it is.
/// `label_first` tells whether the line starts with a label.
bool lay_out_statement(std::string_view line, std::vector<token>& tokens, bool& label_first, std::string& out)
{
    const char* const begin = line.data();
    const char* const end = begin + line.size();
    for (const token& t : tokens)
        if (t.text.data() < begin || t.text.data() + t.text.size() > end)
            return false;
    // Reported in the order the assembler used them (a label operand as it
    // was looked up, before its statement): placed in the order written.
    // A line has a few: sorted by insertion, which keeps equal places in
    // the order reported (an empty value before the comment at its place).
    for (std::size_t i = 1; i < tokens.size(); ++i)
        for (std::size_t j = i; j > 0 && tokens[j].text.data() < tokens[j - 1].text.data(); --j)
            std::swap(tokens[j], tokens[j - 1]);
    std::size_t at = 0;
    auto gap_to = [&](const token& t) {
        const auto to = static_cast<std::size_t>(t.text.data() - begin);
        std::string_view gap = line.substr(at, to - at);
        at = to + t.text.size();
        return gap;
    };
    out.clear();
    std::size_t next = 0;
    label_first = false;
    if (next < tokens.size() && tokens[next].role == source_role::label_definition) {
        const std::string_view gap = gap_to(tokens[next]);
        if (!all_white(gap) || at >= line.size() || line[at] != ':')
            return false;
        ++at;
        out.append(tokens[next].text);
        out += ':';
        label_first = true;
        ++next;
    }
    if (next < tokens.size() && tokens[next].role != source_role::comment) {
        const token& mnemonic = tokens[next++];
        if (mnemonic.role != source_role::mnemonic && mnemonic.role != source_role::directive)
            return false;
        if (!all_white(gap_to(mnemonic)))
            return false;
        pad_to(out, statement_column);
        append_lower(out, mnemonic.text);
        char last_delimiter = 0;
        for (bool first = true; next < tokens.size() && tokens[next].role != source_role::comment; first = false) {
            const token& operand = tokens[next++];
            if (operand.role == source_role::label_definition || operand.role == source_role::mnemonic
                || operand.role == source_role::directive)
                return false;
            std::string_view gap = gap_to(operand);
            if (first) {
                if (gap.empty() || !all_white(gap))
                    return false;
                if (!operand.text.empty())
                    out += ' ';
            } else {
                const std::size_t delimiter = gap.find_first_not_of(" \t\n\v\f\r");
                if (delimiter == std::string_view::npos || (gap[delimiter] != ',' && gap[delimiter] != '(')
                    || !all_white(gap.substr(delimiter + 1)))
                    return false;
                last_delimiter = gap[delimiter];
                out += last_delimiter == ',' ? ", " : "(";
            }
            if (operand.role == source_role::register_name)
                append_lower(out, operand.text);
            else
                out.append(operand.text);
        }
        // A base register's ')'.
        if (last_delimiter == '(') {
            const std::size_t close = line.find_first_not_of(" \t\n\v\f\r", at);
            if (close != std::string_view::npos && line[close] == ')') {
                out += ')';
                at = close + 1;
            }
        }
    }
    if (next < tokens.size()) {
        const token& comment = tokens[next++];
        if (comment.role != source_role::comment || next != tokens.size() || !all_white(gap_to(comment)))
            return false;
        pad_to(out, out.empty() ? 1 : comment_column);
        out.append(without_trailing_white(comment.text));
        at = line.size();
    }
    return all_white(line.substr(at));
}

/// One line of the source: its text with its line end (if it has one) and
/// its text without.
struct source_line {
    std::string_view raw;
    std::string_view content;
};

/// Calls visit(number, line) for each line, counting from 0.
template <typename Visit>
void for_each_source_line(std::string_view source, Visit visit)
{
    std::size_t number = 0;
    for (std::size_t start = 0; start < source.size(); ++number) {
        const void* found = std::memchr(source.data() + start, '\n', source.size() - start);
        const std::size_t end = found == nullptr ? source.size()
                                                 : static_cast<std::size_t>(static_cast<const char*>(found) - source.data());
        const std::string_view raw = source.substr(start, (found == nullptr ? end : end + 1) - start);
        visit(number, source_line{raw, source.substr(start, end - start)});
        start = start + raw.size();
    }
}

/// A line whose layout differs from its text, as the first pass found it:
/// its layout (without its line end) and what the original line did, each
/// a piece of one of the reading's texts, so that a candidate costs no
/// allocation of its own.
struct candidate {
    std::size_t line;
    std::size_t content_start, content_end;
    std::size_t effect_start, effect_end;
};

/// What the first pass learnt of the source.
struct first_reading {
    std::vector<line_kind> kinds;
    std::vector<candidate> candidates; // in line order
    std::vector<bool> kept;            // lines left exactly as they are
    std::string contents;              // the candidates' layouts, one after the other
    std::string effects;               // what their original lines did, one after the other
    bool crlf = false;

    void add_candidate(std::size_t line, std::string_view content)
    {
        const std::size_t content_start = contents.size();
        contents += content;
        candidates.push_back({line, content_start, contents.size(), 0, 0});
    }
    std::string_view content_of(const candidate& c) const
    {
        return std::string_view(contents).substr(c.content_start, c.content_end - c.content_start);
    }
    std::string_view effect_of(const candidate& c) const
    {
        return std::string_view(effects).substr(c.effect_start, c.effect_end - c.effect_start);
    }
};

/// True when the source's lines end in CR LF: its first line that is not
/// blank and has a line end ends so (or, with none, its first line end).
/// That line stays the first of the laid-out source, with the same end, so
/// the answer stays the same when the source is laid out again.
bool ends_in_crlf(std::string_view source)
{
    std::optional<bool> first_end;
    for (std::size_t start = 0; start < source.size();) {
        const void* found = std::memchr(source.data() + start, '\n', source.size() - start);
        if (found == nullptr)
            break;
        const std::size_t end = static_cast<std::size_t>(static_cast<const char*>(found) - source.data());
        std::string_view content = source.substr(start, end - start);
        const bool cr = !content.empty() && content.back() == '\r';
        if (!first_end)
            first_end = cr;
        skip_spaces(content);
        if (!content.empty())
            return cr;
        start = end + 1;
    }
    return first_end.value_or(false);
}

first_reading read_source(std::string_view source)
{
    first_reading reading;
    line_watch watch;
    watching on(watch);
    std::string scratch;
    std::string layout;
    // The layout needs the tokens alone: the warnings are collected where
    // the lines are checked.
    start_warnings(false);
    reset_common_state();
    reset_labels();
    reading.crlf = ends_in_crlf(source);
    // True when the line ends as the file's lines will: in a line feed,
    // after a CR in a CR LF file and after no CR in another.
    auto ends_as_planned = [&](source_line line) {
        const bool cr = !line.content.empty() && line.content.back() == '\r';
        return line.raw.size() > line.content.size() && cr == reading.crlf;
    };
    for_each_source_line(source, [&](std::size_t number, source_line line) {
        std::string_view rest = line.content;
        skip_spaces(rest);
        const bool has_nul = std::memchr(line.content.data(), '\0', line.content.size()) != nullptr;
        reading.kept.push_back(has_nul);
        if (rest.empty() && !has_nul) {
            reading.kinds.push_back(line_kind::blank);
            return;
        }
        if (!rest.empty() && is_comment_start(rest.front()) && !has_nul) {
            const bool at_start = rest.size() == line.content.size();
            reading.kinds.push_back(at_start ? line_kind::comment : line_kind::indented_comment);
            const std::string_view text = without_trailing_white(rest);
            // A comment line does nothing: its effect is the counter alone.
            if (!at_start || text.size() != line.content.size() || !ends_as_planned(line))
                reading.add_candidate(number, text);
            return;
        }
        std::string_view assembled = line.content;
        const std::optional<std::string> failure = assemble_in_place(
            assembled, line.raw.size() > line.content.size(), static_cast<std::int64_t>(number) + 1, watch, true, scratch);
        bool starts_with_label = false;
        const bool laid_out = !failure && !has_nul && lay_out_statement(assembled, watch.tokens, starts_with_label, layout);
        if (!laid_out)
            starts_with_label = !is_white_space(line.content.front());
        reading.kinds.push_back(starts_with_label ? line_kind::label_first : line_kind::statement_first);
        if (!laid_out) {
            reading.kept.back() = true;
            return;
        }
        if (layout_hook != nullptr)
            layout_hook(layout);
        if (layout != line.content || !ends_as_planned(line))
            reading.add_candidate(number, layout);
    });
    return reading;
}

/// The changes of the layout, before they are checked: every candidate
/// and every kept line given the file's line end, comment lines indented
/// like the line after them, blank lines at most one in a row and none at
/// the ends. `effects` gets, for each change, the index of its candidate,
/// or `no_effect` for a line that assembles to nothing either way.
constexpr std::size_t no_effect = static_cast<std::size_t>(-1);

std::vector<line_change> plan_changes(std::string_view source, const first_reading& reading,
                                      std::vector<std::size_t>& effects)
{
    const std::string_view line_end = reading.crlf ? "\r\n" : "\n";
    std::vector<line_change> changes;
    effects.clear();
    auto change = [&](std::size_t number, std::string_view raw, std::string text, std::size_t effect) {
        if (text == raw)
            return;
        changes.push_back({number, std::move(text)});
        effects.push_back(effect);
    };
    // The kind of the next line that is neither blank nor a comment, from
    // each line on: filled from the end.
    const std::size_t count = reading.kinds.size();
    std::vector<line_kind> next_code(count, line_kind::label_first);
    for (std::size_t i = count; i-- > 0;) {
        const line_kind kind = reading.kinds[i];
        const bool code = kind == line_kind::label_first || kind == line_kind::statement_first;
        next_code[i] = code ? kind : (i + 1 < count ? next_code[i + 1] : line_kind::label_first);
    }
    // A run of blank lines is settled at the line after it: one empty
    // line between two others, none at the start or the end.
    std::vector<source_line> blanks;
    bool written_any = false;
    auto settle_blanks = [&](std::size_t first_number, bool line_follows) {
        for (std::size_t i = 0; i < blanks.size(); ++i)
            change(first_number + i, blanks[i].raw, i == 0 && written_any && line_follows ? std::string(line_end) : "",
                   no_effect);
        blanks.clear();
    };
    std::size_t next_candidate = 0;
    for_each_source_line(source, [&](std::size_t number, source_line line) {
        const line_kind kind = reading.kinds[number];
        if (kind == line_kind::blank) {
            blanks.push_back(line);
            return;
        }
        settle_blanks(number - blanks.size(), true);
        written_any = true;
        const candidate* c = nullptr;
        std::size_t effect = no_effect;
        if (next_candidate < reading.candidates.size() && reading.candidates[next_candidate].line == number) {
            effect = next_candidate;
            c = &reading.candidates[next_candidate++];
        }
        // A line that is no candidate was found to stay as it is (or is
        // kept so): seen without forming its text.
        if (c == nullptr && kind != line_kind::indented_comment && line.raw.size() > line.content.size())
            return;
        std::string text;
        if (reading.kept[number]) {
            // Exactly as it was; a last line without a line end gets one.
            text = line.raw;
            if (line.raw.size() == line.content.size())
                text += line_end;
            change(number, line.raw, std::move(text), no_effect);
            return;
        }
        if (kind == line_kind::indented_comment) {
            // Indented like the line after it that is neither blank nor a
            // comment.
            text.assign(next_code[number] == line_kind::statement_first ? statement_column - 1 : 0, ' ');
            std::string_view rest = line.content;
            skip_spaces(rest);
            text += c != nullptr ? reading.content_of(*c) : rest;
        } else {
            text = c != nullptr ? reading.content_of(*c) : line.content;
        }
        text += line_end;
        change(number, line.raw, std::move(text), effect);
    });
    settle_blanks(reading.kinds.size() - blanks.size(), false);
    return changes;
}

/// Assembles the source line by line from a fresh state, each line as
/// `text_for(number, line, content)` leaves `content` (false: the line is
/// removed); each line that `candidate_for(number)` names a candidate for
/// is assembled with its tokens and warnings watched, and `take(candidate,
/// effect)` gets what it did, returning false to stop. Only the lines
/// watched collect warnings, in every pass alike, so that a warning found
/// later for an earlier line is seen the same way in each.
template <typename TextFor, typename CandidateFor, typename Take>
void assemble_watching(std::string_view source, TextFor text_for, CandidateFor candidate_for, Take take)
{
    line_watch watch;
    watching on(watch);
    std::string scratch;
    std::string effect;
    reset_common_state();
    reset_labels();
    bool stopped = false;
    for_each_source_line(source, [&](std::size_t number, source_line line) {
        if (stopped)
            return;
        std::string_view content = line.content;
        bool line_feed = line.raw.size() > line.content.size();
        if (!text_for(number, line, content, line_feed))
            return;
        std::string_view rest = content;
        skip_spaces(rest);
        const std::size_t candidate_number = candidate_for(number);
        const bool watched_line = candidate_number != no_effect;
        if (rest.empty() && !watched_line)
            return;
        if (warnings_enabled() != watched_line)
            start_warnings(watched_line);
        const std::uint32_t start = location_counter;
        const std::optional<std::string> failure = assemble_in_place(
            content, line_feed, static_cast<std::int64_t>(number) + 1, watch, watched_line, scratch);
        if (!watched_line)
            return;
        effect.clear();
        append_effect(effect, start, watch, failure ? &*failure : nullptr);
        stopped = !take(candidate_number, effect);
    });
}

} // namespace

void (*layout_hook)(std::string& laid_out) = nullptr;

std::vector<line_change> layout_changes(std::string_view source)
{
    first_reading reading = read_source(source);
    std::vector<std::size_t> effects;
    std::vector<line_change> changes = plan_changes(source, reading, effects);
    // Blank lines removed or emptied, and a kept line given its line end,
    // change nothing the assembler reads: with no other change, nothing
    // is checked.
    auto anything_to_check = [&] {
        return std::any_of(effects.begin(), effects.end(), [](std::size_t e) { return e != no_effect; });
    };
    if (!anything_to_check()) {
        reset_common_state();
        reset_labels();
        return changes;
    }

    // What each candidate's original line does in its place.
    std::size_t next_candidate = 0;
    assemble_watching(
        source, [](std::size_t, source_line, std::string_view&, bool&) { return true; },
        [&](std::size_t number) {
            return next_candidate < reading.candidates.size() && reading.candidates[next_candidate].line == number
                       ? next_candidate++
                       : no_effect;
        },
        [&](std::size_t c, std::string_view effect) {
            reading.candidates[c].effect_start = reading.effects.size();
            reading.effects += effect;
            reading.candidates[c].effect_end = reading.effects.size();
            return true;
        });

    // Checks every change in place. A change that makes its line do
    // anything else is dropped (its line kept as it was), and the check
    // starts again. After a few rounds, every change that differs in a
    // round is dropped at once, so that a source full of them still ends
    // soon.
    constexpr int rounds_one_at_a_time = 16;
    for (int round = 0; anything_to_check(); ++round) {
        std::vector<std::size_t> differing;
        std::size_t next = 0;
        std::size_t checking = no_effect; // the change of the line being assembled
        assemble_watching(
            source,
            [&](std::size_t number, source_line, std::string_view& content, bool& line_feed) {
                checking = no_effect;
                if (next >= changes.size() || changes[next].line != number)
                    return true;
                checking = next++;
                content = changes[checking].text;
                if (content.empty())
                    return false; // a blank line removed
                content.remove_suffix(1); // its line feed; a line end's '\r' stays, as in the original
                line_feed = true;
                return true;
            },
            [&](std::size_t) { return checking == no_effect ? no_effect : effects[checking]; },
            [&](std::size_t c, std::string_view effect) {
                if (effect != reading.effect_of(reading.candidates[c])) {
                    differing.push_back(changes[checking].line);
                    return round >= rounds_one_at_a_time;
                }
                return true;
            });
        if (differing.empty())
            break;
        for (std::size_t number : differing)
            reading.kept[number] = true;
        changes = plan_changes(source, reading, effects);
    }
    reset_common_state();
    reset_labels();
    return changes;
}

std::string apply_changes(std::string_view source, const std::vector<line_change>& changes)
{
    if (changes.empty())
        return std::string(source);
    std::string out;
    out.reserve(source.size() + source.size() / 8);
    // The lines between two changes are copied as one run.
    std::size_t run_start = 0;
    std::size_t next = 0;
    std::size_t offset = 0;
    for_each_source_line(source, [&](std::size_t number, source_line line) {
        if (next < changes.size() && changes[next].line == number) {
            out.append(source.substr(run_start, offset - run_start));
            out += changes[next++].text;
            run_start = offset + line.raw.size();
        }
        offset += line.raw.size();
    });
    out.append(source.substr(run_start));
    return out;
}

std::string format_source(std::string_view source)
{
    return apply_changes(source, layout_changes(source));
}
