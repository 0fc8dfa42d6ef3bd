// Explaining errors. The statement is taken in the parser's loose reading
// of its line (parse/reading.h): its label, its mnemonic and its operands
// as written, split at every ',' (and at the '(' of lw and sw), which is
// what a student sees when counting them. The rules the notes state come
// from the tables the encoder and the label code check against, so the
// two cannot differ.
//
// The small text helpers that the assembling path inlines are not called
// from here: each more caller can tip the compiler into calling them there
// instead, which every line pays for.
#include "diagnose/explain.h"

#include <algorithm>

#include "common/fatal.h"
#include "common/text.h"
#include "diagnose/suggestions.h"
#include "encode/tables.h"
#include "labels/labels.h"
#include "parse/reading.h"

namespace {

// Turns a fault or warning on one source line into an explanation: a headline, the columns to
// mark, notes and suggested edits. The entry points explain_error, explain_unresolved and
// explain_warning read the line again with read_line, mark the token or statement at fault, then
// test for likelier causes, and the first that matches replaces the headline. The explanation is
// passed by reference from helper to helper and is the state they share. Order matters: several
// helpers work out an edit's place from the columns marked before them, so the mark must come
// first. label_suggestions prepares the near names that explain_unresolved takes as an argument.
constexpr std::size_t none = std::string_view::npos;

/// The number `text` reads as (as the encoder reads it: a sign, then
/// digits up to the first other byte), or none beyond 32 bits.
std::optional<std::int64_t> number_read(std::string_view text)
{
    // Blanks before the sign are skipped; blanks after it are not, so "- 5" stops at once and
    // reads as 0, as does a text with no digits.
    std::size_t i = 0;
    while (i < text.size() && is_white_space(text[i]))
        ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        // The test runs after each digit, so the magnitude cannot overflow however many digits
        // follow. 2147483648 itself is let through here, since it is valid after a '-'.
        if (magnitude > (std::int64_t{1} << 31))
            return std::nullopt;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    // Settles the one magnitude the loop lets through for both signs: -2147483648 is returned,
    // 2147483648 gives no value.
    if (value > INT32_MAX || value < INT32_MIN)
        return std::nullopt;
    return value;
}

/// "add takes three registers: add rA, rB, rC".
std::string form_of(const statement_info& row)
{
    const std::string name(row.mnemonic);
    const std::string written = name + " " + std::string(operands_of(row.form));
    // Each form with operands returns from its case; no_operands breaks out to the last return,
    // which leaves out the written pattern because there is nothing to show.
    switch (row.form) {
    case operand_form::three_registers:
        return name + " takes three registers: " + written;
    case operand_form::registers_and_value:
        return name + " takes two registers and a value: " + written;
    case operand_form::registers_and_target:
        return name + " takes two registers and a target: " + written;
    case operand_form::value_and_base:
        return name + " takes a register and an address: " + written;
    case operand_form::two_registers:
        return name + " takes two registers: " + written;
    case operand_form::control_code:
        return name + " takes a control code: " + written;
    case operand_form::load_address:
        return name + " takes a register and a label: " + written;
    case operand_form::no_operands:
        break;
    }
    return name + " takes no operands";
}

std::string operands_found(std::size_t count)
{
    return "found " + std::to_string(count) + (count == 1 ? " operand" : " operands");
}

// Converts a 0-based offset into 1-based columns, with end_column just past the last marked byte:
// offset 4 and length 3 give columns 5 to 8. A length of 0 is widened to 1, so there is something
// to see even at the end of a line. A later call replaces the earlier mark.
void mark(explanation& e, std::size_t offset, std::size_t length)
{
    e.column = static_cast<std::int64_t>(offset) + 1;
    e.end_column = e.column + static_cast<std::int64_t>(std::max<std::size_t>(length, 1));
}

/// Marks from `start` to `end`, at least one byte: a name found past the
/// operands' end (in a comment) still gets a mark, not an inverted one.
void mark_span(explanation& e, std::size_t start, std::size_t end)
{
    mark(e, start, end > start ? end - start : 1);
}

void add_note(explanation& e, std::string message)
{
    e.notes.push_back({0, 0, std::move(message)});
}

std::string listed(const std::vector<std::string_view>& names)
{
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0)
            out += ' ';
        out += names[i];
    }
    return out;
}

/// "$zero $at $v0 $a0-$a2 ...": runs of one letter and consecutive digits
/// shown as a range.
std::string register_list()
{
    std::string out;
    for (std::size_t i = 0; i < register_names.size();) {
        // i is the first name of a run and j its last so far. A name that starts no run leaves j
        // at i and is printed alone.
        std::size_t j = i;
        auto digit_of = [](std::string_view name) { return name.size() == 3 && name[2] >= '0' && name[2] <= '9'; };
        // The letter is compared with the run's first name, the digit with the name just before.
        // From $a0, j moves on to $a1 and $a2 and stops where the letter changes or the digit is
        // not one higher, which prints "$a0-$a2".
        while (j + 1 < register_names.size() && digit_of(register_names[i]) && digit_of(register_names[j + 1])
               && register_names[j + 1][1] == register_names[i][1] && register_names[j + 1][2] == register_names[j][2] + 1)
            ++j;
        if (!out.empty())
            out += ' ';
        out += register_names[i];
        if (j > i) {
            out += '-';
            out += register_names[j];
        }
        i = j + 1;
    }
    return out;
}

/// The directives grouped by range: ".word and .byte take -128..127, .dw
/// takes -32768..32767".
std::string directive_ranges()
{
    std::string out;
    // Marks the directives already printed with an earlier one of the same range, so each name
    // appears once, and groups come in the order of their first member in the table.
    std::vector<bool> shown(directive_table.size());
    for (std::size_t i = 0; i < directive_table.size(); ++i) {
        if (shown[i])
            continue;
        std::vector<std::string_view> names;
        // Starting at i is enough: an earlier entry with this range would have taken entry i into
        // its own group.
        for (std::size_t j = i; j < directive_table.size(); ++j)
            if (directive_table[j].min_value == directive_table[i].min_value
                && directive_table[j].max_value == directive_table[i].max_value) {
                names.push_back(directive_table[j].name);
                shown[j] = true;
            }
        if (!out.empty())
            out += ", ";
        for (std::size_t k = 0; k < names.size(); ++k) {
            // The last name is joined by " and ", those between by a comma, so three names read
            // "a, b and c" and two read "a and b".
            if (k > 0)
                out += k + 1 == names.size() ? " and " : ", ";
            out += names[k];
        }
        out += names.size() == 1 ? " takes " : " take ";
        out += std::to_string(directive_table[i].min_value) + ".." + std::to_string(directive_table[i].max_value);
    }
    return out;
}

// The fallback mark when no token can be placed. On a line without a mnemonic it leaves the
// columns as they were, which is why other code tests e.column > 0 before using it.
void mark_statement(explanation& e, const line_reading& s)
{
    if (s.mnemonic)
        mark(e, s.mnemonic->offset, s.mnemonic->text.size());
}

/// The place of `name` among the operands, or none.
std::size_t operand_at(const line_reading& s, std::string_view name)
{
    return find_operand(s, name).value_or(none);
}

/// Sets the kind of `e` and its headline, the kind's specific text filled
/// in with `args`.
void headline(explanation& e, diagnostic_kind kind, std::initializer_list<message_arg> args)
{
    // Replaces both the kind and the message, so the headline handed in with the fault is lost.
    // Code that must keep the reported kind sets e.message directly, as the equ_form case does.
    e.kind = kind;
    e.message = format_message(kind_info(kind).specific, args);
}

// Takes 0-based offsets, `to` being just past the last byte replaced, and stores them as 1-based
// columns. Equal offsets insert without removing anything; an empty replacement deletes.
void add_fix(explanation& e, std::size_t from, std::size_t to, std::string replacement, std::string title)
{
    e.fixes.push_back({static_cast<std::int64_t>(from) + 1, static_cast<std::int64_t>(to) + 1, std::move(replacement),
                       std::move(title)});
}

std::string quoted(std::string_view text)
{
    return "'" + std::string(text) + "'";
}

bool is_register_name(std::string_view name)
{
    for (std::string_view known : register_names)
        if (same_ignoring_case(known, name))
            return true;
    return false;
}

bool is_directive_name(std::string_view name)
{
    for (const directive_info& directive : directive_table)
        if (same_ignoring_case(directive.name, name))
            return true;
    return false;
}

/// Where a ';', '!' or '#' stands inside `text` after its first byte, the
/// text before it being `before` (a mnemonic, a register); or none.
std::size_t glued_comment_after(std::string_view text, bool (*before)(std::string_view))
{
    const std::size_t at = glued_comment_in(text);
    // The text before the comment sign must pass `before`: "add#x" counts with is_mnemonic because
    // "add" is a mnemonic, while "foo#x" gives none and is left to the caller's other tests.
    return at != none && before(text.substr(0, at)) ? at : none;
}

bool is_mnemonic(std::string_view word)
{
    return statement_row(word) != nullptr;
}

/// Suggests mnemonics for `word` only when it reads as one: letters alone,
/// and near enough for its length; nothing rather than a long list.
void suggest_mnemonics(explanation& e, std::string_view word)
{
    // OR with 0x20 folds capital letters to small ones, so both cases pass while digits, '.', ':'
    // and '$' do not.
    if (word.empty() || word.size() > 6
        || !std::all_of(word.begin(), word.end(), [](char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }))
        return;
    std::vector<std::string_view> names;
    for (const statement_info& row : statement_table)
        names.push_back(row.mnemonic);
    // Words of up to three letters pass 1 as the last argument, longer ones 2: in a short word two
    // changes would match nearly any other short mnemonic.
    const auto nearest = nearest_names(word, names, true, word.size() <= 3 ? 1 : 2);
    if (!nearest.empty() && nearest.size() <= 3)
        add_note(e, "did you mean " + quoted_alternatives(nearest) + "?");
    // An edit needs a single candidate; with two or three the note lists them and the choice is
    // left to the reader. The edit covers the marked columns, so the caller must have marked the
    // word already.
    if (nearest.size() == 1)
        add_fix(e, e.column - 1, e.end_column - 1, std::string(nearest.front()),
                "Replace with '" + std::string(nearest.front()) + "'");
}

/// A first word that is no mnemonic: a label without its ':', a second
/// label, a label with a blank, a comment glued to a mnemonic, or an
/// unknown instruction.
void explain_unknown_mnemonic(explanation& e, const line_reading& s)
{
    const std::string_view word = s.mnemonic->text;
    const std::size_t start = s.mnemonic->offset;
    // Tested before the label cases, since a word such as "add;" also holds the ';' that is later
    // taken for a mistyped ':'.
    const std::size_t glued = glued_comment_after(word, is_mnemonic);
    if (glued != none) {
        headline(e, diagnostic_kind::glued_comment, {word.substr(glued, 1), word.substr(0, glued)});
        mark(e, start + glued, 1);
        add_fix(e, start + glued, start + glued, " ", "Put a blank before the comment");
        return;
    }
    const std::size_t colon = word.find(':');
    // The line's own label has been split off, so a ':' in the word after it means another label:
    // "a: b: add ..." reports "a" and "b".
    if (colon != none && s.label) {
        headline(e, diagnostic_kind::second_label, {s.label->text, word.substr(0, colon)});
        mark(e, start, word.size());
        add_note(e, "a line holds at most one label");
        return;
    }
    // The second word of the line decides between a label with a blank in it, a label without its
    // ':' and a plain unknown word.
    const line_part next = word_at(s.line, start + word.size());
    if (!s.label && !next.text.empty()) {
        const std::size_t next_colon = next.text.find(':');
        // A ':' past the operands' limit does not count, so one in a trailing comment is not taken
        // for a label's. In "my loop: add ..." the next word starts at 3 with its ':' at 4 within
        // it, so the seven bytes "my loop" are quoted and marked.
        if (next_colon != none && next.offset < s.operands_limit()) {
            headline(e, diagnostic_kind::label_blank, {s.line.substr(start, next.offset + next_colon - start)});
            mark(e, start, next.offset + next_colon - start);
            add_note(e, "a label is one word, its ':' right after it");
            return;
        }
        // Allows for a ';' typed in place of the ':'. In "loop; add $t0, $t1, $t2" the name is
        // "loop" and the word after the ';' is "add". Without a ';' substr takes the whole word
        // and the next word is the one tested.
        const std::size_t semicolon = word.find(';');
        const std::string_view name = word.substr(0, semicolon);
        const line_part after = semicolon == none ? next : word_at(s.line, start + semicolon + 1);
        // A known mnemonic or directive must follow. Without this test any misspelt instruction
        // with operands would be reported as a label.
        const bool statement_follows = is_mnemonic(after.text) || is_directive_name(after.text);
        if (statement_follows && !name.empty()) {
            headline(e, diagnostic_kind::missing_label_colon, {name});
            mark(e, start + name.size(), 1);
            // With no ';' the cure is one inserted ':', and relabel records where the name starts,
            // its length and where the statement begins: 0, 4 and 5 for "loop add ...". With a ';'
            // there is no edit, just the note.
            if (semicolon == none) {
                add_fix(e, start + name.size(), start + name.size(), ":", "Insert ':' after '" + std::string(name) + "'");
                e.relabel = explanation::label_without_colon{start, name.size(), after.offset};
            } else {
                add_note(e, "';' starts a comment, which hides the rest of the line");
            }
            return;
        }
    }
    headline(e, diagnostic_kind::unknown_mnemonic, {word});
    // Must come before suggest_mnemonics, which reads the marked columns to place its edit.
    mark(e, start, word.size());
    suggest_mnemonics(e, word);
}

/// An operand that the form needs is missing.
void explain_missing_operand(explanation& e, const line_reading& s)
{
    // Without a known statement there is no operand count to compare with, so the headline and
    // mark already in the explanation stay.
    if (!s.mnemonic || s.row == nullptr)
        return;
    const statement_info& row = *s.row;
    const std::size_t taken = row.operand_count;
    const std::size_t count = s.written_count();
    const std::string_view mnemonic = s.mnemonic->text;
    // Two words where one operand should be: a comma left out.
    for (const line_part& p : s.operands) {
        const line_part first = word_at(p.text, 0);
        // An operand that is a single word, or empty, has no gap inside it. The count test keeps
        // this to lines that are short of operands, where one more comma can help.
        if (first.text.size() == p.text.size() || count >= taken)
            continue;
        // For "add $t0 $t1, $t2" the first operand is "$t0 $t1": the blank at offset 7 is marked
        // and the ',' inserted there, which turns two operands into the three that add takes.
        const line_part second = word_at(p.text, first.end());
        headline(e, diagnostic_kind::missing_comma, {first.text, second.text});
        mark(e, p.offset + first.end(), second.offset - first.end());
        add_fix(e, p.offset + first.end(), p.offset + first.end(), ",", "Insert ','");
        add_note(e, form_of(row));
        return;
    }
    const bool base_form = row.form == operand_form::value_and_base;
    // For lw and sw the '(' also splits operands, so operand 1 is the offset. "lw $t0, ($t1)" has
    // it empty with a '(' present; "lw $t0, 4" has it filled with no '(' at all.
    if (base_form && s.operands.size() >= 2) {
        if (s.open && s.operands[1].text.empty()) {
            headline(e, diagnostic_kind::missing_offset, {});
            mark(e, *s.open, 1);
            add_note(e, form_of(row) + "; the offset may be 0: " + std::string(mnemonic) + " rA, 0(rB)");
            return;
        }
        if (!s.open && !s.operands[1].text.empty() && s.operands.size() == 2) {
            headline(e, diagnostic_kind::missing_base, {s.operands[1].text});
            mark(e, s.operands[1].end(), 1);
            add_note(e, form_of(row));
            return;
        }
    }
    // An empty operand between two commas, or between the mnemonic and one.
    for (std::size_t i = 0; i + 1 < s.operands.size(); ++i) {
        if (!s.operands[i].text.empty() || (base_form && i == 1))
            continue;
        // Finds the first comma at or after the empty operand, which is the one that closes it.
        // The binary search relies on the commas being in ascending order. In "add $t0,,$t1" the
        // empty operand starts at 8 and the comma at 8 is marked.
        const auto comma = std::lower_bound(s.commas.begin(), s.commas.end(), s.operands[i].offset);
        if (comma == s.commas.end())
            break;
        headline(e, diagnostic_kind::empty_operand, {i == 0 ? mnemonic : std::string_view(",")});
        mark(e, *comma, 1);
        // Removing the comma mends the line only if the rest is complete: "add $t0,, $t1, $t2"
        // already has its three registers, while "add $t0,, $t1" would still lack one.
        if (count == taken)
            add_fix(e, *comma, *comma + 1, "", "Remove the stray ','");
        add_note(e, form_of(row));
        return;
    }
    if (count >= taken) {
        // Every operand written, one of them read as no value (the
        // extended language's expressions): the count is not the fault.
        headline(e, diagnostic_kind::missing_value, {mnemonic});
        mark(e, s.operands_end, 1);
        add_note(e, form_of(row));
        return;
    }
    // The general case, reached when nothing above explains the shortage. The mark goes where the
    // next operand would have been written, and the note sets the expected form against the number
    // found.
    headline(e, diagnostic_kind::operand_count, {mnemonic});
    mark(e, s.operands_end, 1);
    add_note(e, form_of(row) + "; " + operands_found(count));
}

/// A register operand that is none.
void explain_register(explanation& e, const line_reading& s, std::string_view token)
{
    // A token can carry the ',' that touches it. With too many operands on the line this is the
    // last register the form takes, followed by extra text; otherwise the comma itself is stray.
    if (!token.empty() && token.back() == ',') {
        const std::string_view name = token.substr(0, token.size() - 1);
        if (s.row != nullptr && s.written_count() > s.row->operand_count) {
            const std::size_t taken = s.row->operand_count;
            std::size_t seen = 0;
            const line_part* first_extra = nullptr;
            // Counts the operands that are not empty and keeps the first beyond the form's number.
            // For "add $t0, $t1, $t2, $t3" that is "$t3", and the mark runs from it to the end of
            // the operands.
            for (const line_part& p : s.operands)
                if (!p.text.empty() && ++seen == taken + 1)
                    first_extra = &p;
            const std::size_t extra = s.written_count() - taken;
            headline(e, diagnostic_kind::too_many_operands,
                     {extra == 1 ? std::string("one operand") : std::to_string(extra) + " operands", s.row->mnemonic});
            mark_span(e, first_extra->offset, s.operands_end);
            add_note(e, form_of(*s.row) + "; " + operands_found(s.written_count()));
            return;
        }
        headline(e, diagnostic_kind::stray_comma, {name});
        // A column of 0 means the token was not found on the line, so nothing can be marked or
        // edited.
        if (e.column > 0)
            mark(e, static_cast<std::size_t>(e.column - 1) + name.size(), 1);
        // The mark was moved onto the comma just above, so e.column now points at it and the edit
        // deletes that one byte. The edit is offered only if the text left is a real register
        // name.
        if (e.column > 0 && is_register_name(name))
            add_fix(e, static_cast<std::size_t>(e.column - 1), static_cast<std::size_t>(e.column - 1) + 1, "",
                    "Remove the stray ','");
        return;
    }
    if (const std::size_t glued = glued_comment_after(token, is_register_name); glued != none) {
        headline(e, diagnostic_kind::glued_comment, {token.substr(glued, 1), token.substr(0, glued)});
        if (e.column > 0) {
            // The place is worked out before mark is called, because mark overwrites the column it
            // comes from.
            const auto at = static_cast<std::size_t>(e.column - 1) + glued;
            mark(e, at, 1);
            add_fix(e, at, at, " ", "Put a blank before the comment");
        }
        return;
    }
    if (!token.empty() && starts_like_number(token.front())) {
        headline(e, diagnostic_kind::expected_register, {"the number " + std::string(token)});
        if (s.row != nullptr)
            add_note(e, form_of(*s.row));
        return;
    }
    if (!token.empty() && token.front() != '$') {
        headline(e, diagnostic_kind::expected_register, {quoted(token)});
        add_note(e, "a register's name starts with '$'");
        if (s.row != nullptr)
            add_note(e, form_of(*s.row));
        return;
    }
    // What is left starts with '$' or is empty, so the name itself is wrong. An edit needs exactly
    // one near name and a known column; the full register list is added either way.
    headline(e, diagnostic_kind::register_name, {token});
    const std::vector<std::string_view> names(register_names.begin(), register_names.end());
    const auto nearest = nearest_names(token, names, true, 1);
    if (!nearest.empty())
        add_note(e, "did you mean " + quoted_alternatives(nearest) + "?");
    if (nearest.size() == 1 && e.column > 0)
        add_fix(e, static_cast<std::size_t>(e.column - 1), static_cast<std::size_t>(e.end_column - 1),
                std::string(nearest.front()), "Replace with '" + std::string(nearest.front()) + "'");
    add_note(e, "the registers are " + register_list());
}

} // namespace

// Explains an error for `line`. The fault is taken by value so its headline can be moved out; that
// headline stands unless a case below finds a more exact one. f.kind decides the case, even after
// a helper has changed e.kind.
explanation explain_error(std::string_view line, fault f)
{
    explanation e;
    e.kind = f.kind;
    e.message = std::move(f.headline);
    const std::optional<std::int64_t> value = f.value;
    const std::size_t token_length = f.token ? f.token->size() : 0;
    const line_reading s = read_line(line);
    const std::size_t start = s.mnemonic ? s.mnemonic->offset : none;
    const std::string_view mnemonic = s.mnemonic ? s.mnemonic->text : std::string_view();
    // Room is counted in words: none without a mnemonic, six for a load_address statement, one for
    // anything else. The label_colon and equ_form cases set it back to 0.
    e.room = !s.mnemonic ? 0 : s.row != nullptr && s.row->form == operand_form::load_address ? 6 : 1;
    std::string_view token;
    // There are three outcomes: an offset on the line gives both token and mark; no offset leaves
    // the token empty and looks for the name among the operands; an offset beyond the line leaves
    // the token empty and nothing marked. The cases below must therefore cope with an empty token.
    if (f.token_offset && *f.token_offset <= s.line.size()) {
        token = s.line.substr(*f.token_offset, token_length);
        mark(e, *f.token_offset, token_length);
    } else if (!f.token_offset) {
        // An error for an earlier line names its label; find it there.
        const std::size_t at = f.token ? operand_at(s, *f.token) : none;
        if (at != none)
            mark(e, at, f.token->size());
        else
            mark_statement(e, s);
    }
    switch (f.kind) {
    case diagnostic_kind::unknown_mnemonic:
        if (s.mnemonic)
            explain_unknown_mnemonic(e, s);
        break;
    case diagnostic_kind::operand_count:
        explain_missing_operand(e, s);
        break;
    case diagnostic_kind::missing_value:
        // Guards `start`, which is none on a line without a mnemonic and would make a meaningless
        // column.
        if (s.mnemonic) {
            headline(e, diagnostic_kind::missing_value, {mnemonic});
            mark(e, start + mnemonic.size(), 1);
            add_note(e, std::string(mnemonic) + " takes one value: " + std::string(mnemonic) + " value");
        }
        break;
    case diagnostic_kind::register_name:
        explain_register(e, s, token);
        break;
    case diagnostic_kind::immediate_range:
        headline(e, f.kind, {token});
        add_note(e, "the low field holds 5 bits: a value of at most " + std::to_string(low_field_mask)
                        + " (negative values keep their low five bits)");
        break;
    case diagnostic_kind::control_code_range:
        headline(e, f.kind, {token});
        add_note(e, "the control code sits in bits 1-0: 0 to " + std::to_string(max_control_code));
        break;
    case diagnostic_kind::data_range: {
        headline(e, f.kind, {token, mnemonic});
        // The note shows the number as read, so "+200" appears as 200. Beyond 32 bits there is no
        // number, and the token is shown as it was written.
        const std::optional<std::int64_t> number = number_read(token);
        add_note(e, directive_ranges() + "; this value is " + (number ? std::to_string(*number) : std::string(token)));
        break;
    }
    case diagnostic_kind::unknown_directive: {
        std::vector<std::string_view> names;
        for (const directive_info& directive : directive_table)
            names.push_back(directive.name);
        if (f.extended)
            names.insert(names.end(), extended_directive_names.begin(), extended_directive_names.end());
        const auto nearest = nearest_names(token, names, true);
        // Either the near names or the whole list is given, not both, so a close misspelling gets
        // a short answer.
        add_note(e, nearest.empty() ? "the directives are " + listed(names)
                                    : "did you mean " + quoted_alternatives(nearest) + "?");
        if (nearest.size() == 1)
            add_fix(e, *f.token_offset, *f.token_offset + token.size(), std::string(nearest.front()),
                    "Replace with '" + std::string(nearest.front()) + "'");
        break;
    }
    case diagnostic_kind::branch_range: {
        if (!value)
            break;
        // The sign gives the direction and the size the distance: -40 is shown as "40 back".
        // Without a value the headline stands alone.
        const std::int64_t distance = *value < 0 ? -*value : *value;
        add_note(e, "a branch reaches at most " + std::to_string(max_branch_distance)
                        + " words forward or back; this one is " + std::to_string(distance)
                        + (*value < 0 ? " back" : " forward"));
        break;
    }
    case diagnostic_kind::label_address_range:
        if (!value)
            break;
        add_note(e, "a label in the low field of addi, lw or sw must be at address " + std::to_string(max_plain_address)
                        + " or below; '" + std::string(f.token.value_or("")) + "' is at "
                        + std::to_string(*value));
        break;
    case diagnostic_kind::label_colon: {
        e.room = 0;
        add_note(e, "a label's ':' follows its name with no blank: '" + std::string(mnemonic) + ":'");
        // In "loop : add ..." the word "loop" stands where a mnemonic would, ending at 4 with the
        // ':' at 5. The edit deletes the bytes between them, which joins the ':' to the name.
        const std::size_t colon = s.line.find(':', start + mnemonic.size());
        if (colon != none)
            add_fix(e, start + mnemonic.size(), colon, "",
                    "Put the ':' right after '" + std::string(mnemonic) + "'");
        break;
    }
    case diagnostic_kind::memory_full:
        // Replaces any token mark made above, since the whole statement fails to fit and not one
        // of its operands.
        mark_statement(e, s);
        break;
    case diagnostic_kind::equ_form: {
        e.room = 0; // a constant takes no word
        // ".equ N 5": the name and the value with no ',' between them.
        const std::optional<line_part> operand = s.operands.size() == 1 ? std::optional(s.operands.front()) : std::nullopt;
        // A single operand with a blank inside is the sign of the missing comma. With any other
        // number of operands, or no blank, the headline from the fault is kept.
        const std::size_t blank = operand ? operand->text.find_first_of(" \t") : none;
        if (blank == none)
            break;
        const line_part name{operand->offset, operand->text.substr(0, blank)};
        const line_part value = part_between(s.line, name.end(), operand->end());
        // Borrows the text of missing_comma without calling headline, so e.kind stays equ_form.
        // For ".equ N 5" the name ends at offset 6, where the mark and the inserted ',' go, giving
        // ".equ N, 5".
        e.message = format_message(kind_info(diagnostic_kind::missing_comma).specific, {name.text, value.text});
        mark(e, name.end(), 1);
        add_note(e, ".equ takes a name and a value: .equ NAME, value");
        add_fix(e, name.end(), name.end(), ",", "Put a ',' after '" + std::string(name.text) + "'");
        break;
    }
    case diagnostic_kind::unexpected_value_start:
        if (token == "\"")
            add_note(e, "a string in double quotes follows .ascii or .asciz; a value may be one character in single quotes, as 'x'");
        break;
    default:
        break;
    }
    return e;
}

// Explains a label name that was not found. The name may not be a label at all, so extra operands,
// numbers, registers and glued comments are tried first, each returning with its own headline. The
// suggested names are used when none of those fits, so a register is not answered with a list of
// similar labels.
explanation explain_unresolved(std::string_view line, std::string headline_text, std::string_view name,
                               const label_suggestion& suggestion)
{
    explanation e;
    e.kind = diagnostic_kind::unresolved_label;
    e.message = std::move(headline_text);
    e.room = 0;
    const line_reading s = read_line(line);
    const std::size_t at = operand_at(s, name);
    if (at != none)
        mark(e, at, name.size());
    else
        mark_statement(e, s);
    // Forms with a target, and la, accept a label and nothing else; the other forms also take a
    // number there. This picks between the two headlines used when a register was written.
    const bool target = s.row != nullptr && (s.row->form == operand_form::registers_and_target
                                             || s.row->form == operand_form::load_address);
    if (!name.empty() && name.back() == ',' && s.row != nullptr && s.written_count() > s.row->operand_count) {
        // "la $t0, L, 3": the label operand runs to the next blank.
        const std::size_t extra = s.written_count() - s.row->operand_count;
        headline(e, diagnostic_kind::too_many_operands,
                 {extra == 1 ? std::string("one operand") : std::to_string(extra) + " operands", s.row->mnemonic});
        // Marks from the comma at the end of the name to the end of the operands. If the name was
        // not found, the mark on the mnemonic stays.
        if (at != none)
            mark_span(e, at + name.size() - 1, s.operands_end);
        add_note(e, form_of(*s.row) + "; " + operands_found(s.written_count()));
        return e;
    }
    if (!name.empty() && starts_like_number(name.front())) {
        headline(e, diagnostic_kind::expected_label, {"the number " + std::string(name)});
        if (s.row != nullptr)
            add_note(e, form_of(*s.row));
        return e;
    }
    if (is_register_name(name)) {
        headline(e, target ? diagnostic_kind::expected_label : diagnostic_kind::expected_number_or_label,
                 {"the register " + quoted(name)});
        if (s.row != nullptr)
            add_note(e, form_of(*s.row));
        return e;
    }
    // Calls glued_comment_in directly, unlike the mnemonic and register cases: a label may be any
    // word, so there is no table to check the text before the sign against.
    if (const std::size_t glued = glued_comment_in(name); glued != none) {
        headline(e, diagnostic_kind::glued_comment, {name.substr(glued, 1), name.substr(0, glued)});
        if (at != none) {
            mark(e, at + glued, 1);
            add_fix(e, at + glued, at + glued, " ", "Put a blank before the comment");
        }
        return e;
    }
    e.notes = suggestion.notes;
    // The edit needs the name's place on the line and a single candidate; otherwise the notes
    // alone are given.
    if (at != none && suggestion.names.size() == 1)
        add_fix(e, at, at + name.size(), suggestion.names.front(), "Replace with '" + suggestion.names.front() + "'");
    return e;
}

label_suggestion
label_suggestions(std::string_view name, const std::vector<std::string_view>& labels,
                  const std::function<std::optional<std::int64_t>(std::string_view)>& definition_line)
{
    label_suggestion suggestion;
    for (std::string_view nearest : nearest_names(name, labels, false)) {
        const std::optional<std::int64_t> defined = definition_line(nearest);
        suggestion.notes.push_back({0, 0,
                                    "did you mean '" + std::string(nearest) + "'"
                                        + (defined ? " (defined on line " + std::to_string(*defined) + ")" : std::string())
                                        + "?"});
        suggestion.names.emplace_back(nearest);
    }
    return suggestion;
}

namespace {

/// The value of a hexadecimal number written "0x..", if `text` is one.
std::optional<std::int64_t> hexadecimal_value(std::string_view text)
{
    // Accepts one to eight digits after "0x", so the largest value is 4294967295 and the sum below
    // cannot overflow 64 bits. A sign in front makes the text fail the test.
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X') || text.size() > 10)
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : text.substr(2)) {
        // Setting bit 0x20 turns 'A' to 'F' into small letters and leaves '0' to '9' as they are,
        // since they already have it. "0x1F" gives 1 * 16 + 15 = 31.
        const char l = static_cast<char>(c | 0x20);
        const int digit = l >= '0' && l <= '9' ? l - '0' : l >= 'a' && l <= 'f' ? l - 'a' + 10 : -1;
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + digit;
    }
    return value;
}

/// The edits that may mend a warning; the server proves each before it
/// offers it.
void add_warning_fixes(explanation& e, const line_reading& s, diagnostic_kind kind, std::string_view token,
                       std::size_t at)
{
    const bool directive = s.mnemonic && s.mnemonic->text.front() == '.';
    // Text ignored after a directive's value, or a value token with a ',' in it, is taken as a
    // list of values on one directive.
    const bool several_values = directive && (kind == diagnostic_kind::ignored_text
                                              || (kind == diagnostic_kind::not_decimal && token.find(',') != none));
    if (several_values) {
        // ".dw 1, 2, 3": one directive a value, each with the line's
        // indentation, the first keeping the line's label.
        const line_part directive_name = *s.mnemonic;
        std::string indent;
        // Every byte before the directive becomes a blank, except tabs, which stay, so the new
        // lines align with the first. For "L: .dw 1, 2" the indent is three spaces and the label
        // is not repeated.
        for (char c : s.line.substr(0, directive_name.offset))
            indent += c == '\t' ? '\t' : ' ';
        std::string replacement;
        std::size_t count = 0;
        for (const line_part& value : s.operands) {
            if (value.text.empty())
                continue;
            if (count++ > 0)
                replacement += "\n" + indent;
            replacement += std::string(directive_name.text) + " " + std::string(value.text);
        }
        // The edit starts at the directive, which keeps the label in front of it, and ends within
        // the operands' limit, so a comment after them is not replaced.
        const std::size_t end = part_between(s.line, directive_name.offset, s.operands_limit()).end();
        if (count > 1)
            add_fix(e, directive_name.offset, end, replacement,
                    "Write one " + std::string(directive_name.text) + " for each of the " + std::to_string(count)
                        + " values");
        // Returns even when one value or none was found, so the single-token edits below are not
        // tried on a list.
        return;
    }
    if (at == none)
        return;
    if (kind == diagnostic_kind::not_decimal) {
        // A token that is not decimal for some other reason, such as "5," or a name, has no
        // hexadecimal value and gets no edit.
        if (const std::optional<std::int64_t> value = hexadecimal_value(token))
            add_fix(e, at, at + token.size(), std::to_string(*value),
                    "Write " + std::string(token) + " as " + std::to_string(*value));
    } else if (kind == diagnostic_kind::unclosed_base) {
        add_fix(e, at + token.size(), at + token.size(), ")", "Add the missing ')'");
    }
}

} // namespace

// Explains a warning in the same way as an error, but with room 0. A few kinds are given a more
// exact headline when the line shows extra operands or a name used as data; the rest keep the
// headline they came with.
explanation explain_warning(std::string_view line, fault f)
{
    explanation e;
    e.kind = f.kind;
    e.message = std::move(f.headline);
    e.room = 0;
    const line_reading s = read_line(line);
    std::size_t at = none;
    // An offset is used only together with a token. Without an offset the token is looked for
    // among the operands, and if that fails too the mnemonic is marked.
    if (f.token_offset && f.token)
        at = *f.token_offset;
    else if (f.token)
        at = operand_at(s, *f.token);
    if (at != none)
        mark(e, at, f.token->size());
    else
        mark_statement(e, s);
    const std::string_view token = f.token.value_or("");
    if (f.kind == diagnostic_kind::not_decimal && s.row != nullptr && !token.empty() && token.back() == ','
        && s.written_count() > s.row->operand_count && at != none && s.operands_end > at + token.size()) {
        // "addi $t0, $t1, 5, 6": the value runs to the next blank.
        const std::string_view rest = part_between(s.line, at + token.size(), s.operands_end).text;
        headline(e, diagnostic_kind::extra_operand, {s.row->mnemonic, rest});
        mark_span(e, at + token.size() - 1, s.operands_end);
        add_note(e, form_of(*s.row) + "; " + operands_found(s.written_count()));
    } else if (f.kind == diagnostic_kind::ignored_text && s.row != nullptr && token.size() > 1 && token.front() == ','
               && s.written_count() > s.row->operand_count) {
        // The extended language reads a value up to its ',': what follows
        // is one operand too many, as the base language says of it.
        const std::string_view after = token.substr(1);
        // Skips the blanks after the comma, so ", 6" yields "6". If nothing but blanks follow, the
        // search returns npos, and clamping it to the size gives an empty text where substr would
        // otherwise throw.
        const std::string_view rest = after.substr(std::min(after.find_first_not_of(" \t"), after.size()));
        headline(e, diagnostic_kind::extra_operand, {s.row->mnemonic, rest});
        add_note(e, form_of(*s.row) + "; " + operands_found(s.written_count()));
    } else if (f.kind == diagnostic_kind::not_decimal && s.row == nullptr && s.mnemonic
               && s.mnemonic->text.front() == '.' && !token.empty() && !starts_like_number(token.front())
               && token.front() != '\'') {
        // A text that starts like no number reads as 0.
        headline(e, diagnostic_kind::label_as_data, {token, std::int64_t{0}});
        add_note(e, "a data value is a number; la loads a label's address into a register");
    }
    // Passes the kind from the fault and not e.kind, which may have become extra_operand or
    // label_as_data above. The edits are chosen by what was reported.
    add_warning_fixes(e, s, f.kind, token, at);
    return e;
}
