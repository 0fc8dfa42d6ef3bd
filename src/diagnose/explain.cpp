// Explaining errors. The statement is read again here, loosely, from the
// line's text: its label, its mnemonic and its operands as written, split
// at every ',' (and at the '(' of lw and sw), which is what a student sees
// when counting them. The rules the notes state come from the tables the
// encoder and the label code check against, so the two cannot differ.
//
// The small text helpers that the assembling path inlines are not called
// from here: each more caller can tip the compiler into calling them there
// instead, which every line pays for.
#include "diagnose/explain.h"

#include <algorithm>

#include "diagnose/suggestions.h"
#include "encode/tables.h"
#include "labels/labels.h"

namespace {

constexpr std::size_t none = std::string_view::npos;

bool is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool same_ignoring_case(std::string_view a, std::string_view b)
{
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

/// The number `text` reads as (as the encoder reads it: a sign, then
/// digits up to the first other byte), or none beyond 32 bits.
std::optional<std::int64_t> number_read(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && is_blank(text[i]))
        ++i;
    const bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > (std::int64_t{1} << 31))
            return std::nullopt;
    }
    const std::int64_t value = negative ? -magnitude : magnitude;
    if (value > INT32_MAX || value < INT32_MIN)
        return std::nullopt;
    return value;
}

struct piece {
    std::size_t offset;
    std::string_view text;
};

/// A statement as written.
struct written_statement {
    std::string_view line;         // without its line end
    std::size_t start = none;      // the mnemonic's first byte
    std::string_view mnemonic;
    const statement_info* row = nullptr;
    std::vector<piece> operands;   // as written, blanks trimmed; an empty one where two commas meet
    std::size_t operands_end = 0;  // one past the last operand byte, or the mnemonic's end
};

std::string_view without_line_end(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

piece trimmed(std::string_view line, std::size_t from, std::size_t to)
{
    while (from < to && is_blank(line[from]))
        ++from;
    while (to > from && is_blank(line[to - 1]))
        --to;
    return {from, line.substr(from, to - from)};
}

const statement_info* row_named(std::string_view mnemonic)
{
    for (const statement_info& row : statement_table)
        if (same_ignoring_case(row.mnemonic, mnemonic))
            return &row;
    return nullptr;
}

written_statement read_statement(std::string_view text)
{
    written_statement s;
    s.line = without_line_end(text);
    const std::string_view line = s.line;
    std::size_t at = 0;
    while (at < line.size() && is_blank(line[at]))
        ++at;
    std::size_t word_end = at;
    while (word_end < line.size() && !is_blank(line[word_end]))
        ++word_end;
    const std::size_t colon = line.substr(at, word_end - at).find(':');
    if (colon != none)
        at += colon + 1;
    while (at < line.size() && is_blank(line[at]))
        ++at;
    if (at == line.size() || line[at] == ';' || line[at] == '#' || line[at] == '!')
        return s;
    s.start = at;
    std::size_t end = at;
    while (end < line.size() && !is_blank(line[end]))
        ++end;
    s.mnemonic = line.substr(at, end - at);
    s.row = row_named(s.mnemonic);
    s.operands_end = end;
    std::size_t region_end = line.find(';', end);
    if (region_end == none)
        region_end = line.size();
    const bool base_form = s.row != nullptr && s.row->form == operand_form::value_and_base;
    if (trimmed(line, end, region_end).text.empty())
        return s;
    for (std::size_t from = end; from <= region_end;) {
        std::size_t comma = line.substr(0, region_end).find(',', from);
        if (comma == none)
            comma = region_end;
        piece p = trimmed(line, from, comma);
        const std::size_t open = base_form ? p.text.find('(') : none;
        if (open != none) {
            s.operands.push_back(trimmed(line, p.offset, p.offset + open));
            std::size_t close = p.text.find(')', open);
            s.operands.push_back(trimmed(line, p.offset + open + 1, p.offset + (close == none ? p.text.size() : close)));
        } else {
            s.operands.push_back(p);
        }
        from = comma + 1;
    }
    for (const piece& p : s.operands)
        if (!p.text.empty())
            s.operands_end = p.offset + p.text.size();
    return s;
}

std::size_t operands_taken(operand_form form)
{
    switch (form) {
    case operand_form::three_registers:
    case operand_form::registers_and_value:
    case operand_form::registers_and_target:
    case operand_form::value_and_base:
        return 3;
    case operand_form::two_registers:
    case operand_form::load_address:
        return 2;
    case operand_form::control_code:
        return 1;
    case operand_form::no_operands:
        break;
    }
    return 0;
}

/// "add takes three registers: add rA, rB, rC".
std::string form_of(const statement_info& row)
{
    const std::string name(row.mnemonic);
    const std::string written = name + " " + std::string(operands_of(row.form));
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

std::size_t written_count(const written_statement& s)
{
    return static_cast<std::size_t>(
        std::count_if(s.operands.begin(), s.operands.end(), [](const piece& p) { return !p.text.empty(); }));
}

void mark(explanation& e, std::size_t offset, std::size_t length)
{
    e.column = static_cast<std::int64_t>(offset) + 1;
    e.end_column = e.column + static_cast<std::int64_t>(std::max<std::size_t>(length, 1));
}

void add_note(explanation& e, std::string message)
{
    e.notes.push_back({0, 0, std::move(message)});
}

std::vector<std::string_view> mnemonics_and_directives()
{
    std::vector<std::string_view> names;
    for (const statement_info& row : statement_table)
        names.push_back(row.mnemonic);
    for (const directive_info& directive : directive_table)
        names.push_back(directive.name);
    return names;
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
        std::size_t j = i;
        auto digit_of = [](std::string_view name) { return name.size() == 3 && name[2] >= '0' && name[2] <= '9'; };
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
    std::vector<bool> shown(directive_table.size());
    for (std::size_t i = 0; i < directive_table.size(); ++i) {
        if (shown[i])
            continue;
        std::vector<std::string_view> names;
        for (std::size_t j = i; j < directive_table.size(); ++j)
            if (directive_table[j].min_value == directive_table[i].min_value
                && directive_table[j].max_value == directive_table[i].max_value) {
                names.push_back(directive_table[j].name);
                shown[j] = true;
            }
        if (!out.empty())
            out += ", ";
        for (std::size_t k = 0; k < names.size(); ++k) {
            if (k > 0)
                out += k + 1 == names.size() ? " and " : ", ";
            out += names[k];
        }
        out += names.size() == 1 ? " takes " : " take ";
        out += std::to_string(directive_table[i].min_value) + ".." + std::to_string(directive_table[i].max_value);
    }
    return out;
}

/// Where `name` stands as an operand of the statement: its last
/// occurrence between delimiters, after the mnemonic.
std::size_t find_operand(const written_statement& s, std::string_view name)
{
    if (name.empty() || s.start == none)
        return none;
    auto delimiter = [](char c) { return is_blank(c) || c == ',' || c == '(' || c == ')' || c == ';'; };
    std::size_t found = none;
    for (std::size_t at = s.line.find(name, s.start + s.mnemonic.size()); at != none; at = s.line.find(name, at + 1)) {
        const bool starts = delimiter(s.line[at - 1]);
        const bool ends = at + name.size() == s.line.size() || delimiter(s.line[at + name.size()]);
        if (starts && ends)
            found = at;
    }
    return found;
}

void mark_statement(explanation& e, const written_statement& s)
{
    if (s.start != none)
        mark(e, s.start, s.mnemonic.size());
}

void explain_malformed(explanation& e, const written_statement& s)
{
    if (s.start == none)
        return;
    if (s.mnemonic.front() == '.') {
        // A directive without its value.
        e.kind = diagnostic_kind::missing_value;
        mark(e, s.start + s.mnemonic.size(), 1);
        add_note(e, std::string(s.mnemonic) + " takes one value: " + std::string(s.mnemonic) + " value");
        return;
    }
    if (s.row == nullptr) {
        e.kind = diagnostic_kind::unknown_mnemonic;
        mark(e, s.start, s.mnemonic.size());
        const auto nearest = nearest_names(s.mnemonic, mnemonics_and_directives(), true);
        if (!nearest.empty())
            add_note(e, "did you mean " + quoted_alternatives(nearest) + "?");
        else
            add_note(e, "the mnemonics are " + listed(mnemonics_and_directives()));
        return;
    }
    const std::size_t taken = operands_taken(s.row->form);
    const std::size_t count = written_count(s);
    // Two words where one operand should be: a comma left out.
    for (const piece& p : s.operands) {
        std::size_t blank = 0;
        while (blank < p.text.size() && !is_blank(p.text[blank]))
            ++blank;
        if (blank == p.text.size() || count >= taken)
            continue;
        std::size_t next = blank;
        while (next < p.text.size() && is_blank(p.text[next]))
            ++next;
        e.kind = diagnostic_kind::missing_comma;
        e.message = "missing ',' between '" + std::string(p.text.substr(0, blank)) + "' and '"
                    + std::string(p.text.substr(next, p.text.find_first_of(" \t\r\v\f", next) - next)) + "'";
        mark(e, p.offset + blank, next - blank);
        add_note(e, form_of(*s.row));
        return;
    }
    e.kind = diagnostic_kind::operand_count;
    // The place of an operand left out: an empty one between commas, or
    // the end of the last one written.
    auto empty = std::find_if(s.operands.begin(), s.operands.end(), [](const piece& p) { return p.text.empty(); });
    if (empty != s.operands.end() && empty + 1 != s.operands.end())
        mark(e, empty->offset, 1);
    else
        mark(e, s.operands_end, 1);
    add_note(e, form_of(*s.row) + "; " + operands_found(count));
}

void explain_register(explanation& e, const written_statement& s, std::string_view token)
{
    if (!token.empty() && token.back() == ',') {
        if (s.row != nullptr && written_count(s) > operands_taken(s.row->form)) {
            const std::size_t taken = operands_taken(s.row->form);
            std::size_t seen = 0;
            const piece* first_extra = nullptr;
            for (const piece& p : s.operands)
                if (!p.text.empty() && ++seen == taken + 1)
                    first_extra = &p;
            const std::size_t extra = written_count(s) - taken;
            e.kind = diagnostic_kind::too_many_operands;
            e.message = (extra == 1 ? std::string("one operand too many") : std::to_string(extra) + " operands too many")
                        + " for " + std::string(s.row->mnemonic);
            mark(e, first_extra->offset, s.operands_end - first_extra->offset);
            add_note(e, form_of(*s.row) + "; " + operands_found(written_count(s)));
            return;
        }
        add_note(e, "a stray ',' (one operand too many?)");
        return;
    }
    const std::vector<std::string_view> names(register_names.begin(), register_names.end());
    const auto nearest = nearest_names(token, names, true, 1);
    if (!nearest.empty())
        add_note(e, "did you mean " + quoted_alternatives(nearest) + "?");
    add_note(e, "the registers are " + register_list());
}

} // namespace

explanation explain_error(std::string_view line, fault f)
{
    explanation e;
    e.kind = f.kind;
    e.message = std::move(f.headline);
    const std::optional<std::int64_t> value = f.value;
    const std::size_t token_length = f.token ? f.token->size() : 0;
    const written_statement s = read_statement(line);
    e.room = s.start == none ? 0 : s.row != nullptr && s.row->form == operand_form::load_address ? 6 : 1;
    std::string_view token;
    if (f.token_offset && *f.token_offset <= s.line.size()) {
        token = s.line.substr(*f.token_offset, token_length);
        mark(e, *f.token_offset, token_length);
    } else if (!f.token_offset) {
        // An error for an earlier line names its label; find it there.
        const std::size_t at = f.token ? find_operand(s, *f.token) : none;
        if (at != none)
            mark(e, at, f.token->size());
        else
            mark_statement(e, s);
    }
    switch (f.kind) {
    case diagnostic_kind::unknown_mnemonic:
    case diagnostic_kind::operand_count:
    case diagnostic_kind::missing_value:
        explain_malformed(e, s);
        break;
    case diagnostic_kind::register_name:
        explain_register(e, s, token);
        break;
    case diagnostic_kind::immediate_range:
        add_note(e, "the low field holds 5 bits: a value of at most " + std::to_string(low_field_mask)
                        + " (negative values keep their low five bits)");
        break;
    case diagnostic_kind::control_code_range:
        add_note(e, "the control code sits in bits 1-0: 0 to " + std::to_string(max_control_code));
        break;
    case diagnostic_kind::data_range: {
        const std::optional<std::int64_t> number = number_read(token);
        add_note(e, directive_ranges() + "; this value is " + (number ? std::to_string(*number) : std::string(token)));
        break;
    }
    case diagnostic_kind::unknown_directive: {
        std::vector<std::string_view> names;
        for (const directive_info& directive : directive_table)
            names.push_back(directive.name);
        const auto nearest = nearest_names(token, names, true);
        add_note(e, nearest.empty() ? "the directives are " + listed(names)
                                    : "did you mean " + quoted_alternatives(nearest) + "?");
        break;
    }
    case diagnostic_kind::branch_range: {
        if (!value)
            break;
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
    case diagnostic_kind::label_colon:
        e.room = 0;
        add_note(e, "a label's ':' follows its name with no blank: '" + std::string(s.mnemonic) + ":'");
        break;
    case diagnostic_kind::memory_full:
        mark_statement(e, s);
        break;
    default:
        break;
    }
    return e;
}

explanation explain_unresolved(std::string_view line, std::string headline, std::string_view name,
                               const std::vector<diagnostic_note>& notes)
{
    explanation e;
    e.kind = diagnostic_kind::unresolved_label;
    e.message = std::move(headline);
    e.room = 0;
    const written_statement s = read_statement(line);
    const std::size_t at = find_operand(s, name);
    if (at != none)
        mark(e, at, name.size());
    else
        mark_statement(e, s);
    e.notes = notes;
    return e;
}

std::vector<diagnostic_note>
label_suggestions(std::string_view name, const std::vector<std::string_view>& labels,
                  const std::function<std::optional<std::int64_t>(std::string_view)>& definition_line)
{
    std::vector<diagnostic_note> notes;
    for (std::string_view nearest : nearest_names(name, labels, false)) {
        const std::optional<std::int64_t> defined = definition_line(nearest);
        notes.push_back({0, 0,
                         "did you mean '" + std::string(nearest) + "'"
                             + (defined ? " (defined on line " + std::to_string(*defined) + ")" : std::string())
                             + "?"});
    }
    return notes;
}

explanation explain_warning(std::string_view line, fault f)
{
    explanation e;
    e.kind = f.kind;
    e.message = std::move(f.headline);
    e.room = 0;
    const written_statement s = read_statement(line);
    if (f.token_offset && f.token)
        mark(e, *f.token_offset, f.token->size());
    else if (std::size_t at = f.token ? find_operand(s, *f.token) : none; at != none)
        mark(e, at, f.token->size());
    else
        mark_statement(e, s);
    return e;
}
