// The loose reading of a line.
//
//   line     := [blanks] (comment | [label] [blanks] [statement])
//   label    := first word up to its first ':'
//   statement := mnemonic [operands] [comment]
//   operands := part {',' part}, lw's and sw's part split at '(' and ')'
//
// A blank is any of the six white-space bytes; a word ends where the
// parser ends a first word or a mnemonic (a space, tab, carriage return
// or line feed), so that a vertical tab or form feed stays inside it, as
// the parser keeps it.
#include "parse/reading.h"

#include <algorithm>

#include "common/text.h"
#include "parse/scanner.h"

namespace {

constexpr std::size_t none = std::string_view::npos;

bool is_of(char c, std::uint16_t classes)
{
    return (classes_of(c) & classes) != 0;
}

bool is_blank(char c)
{
    return is_of(c, white_classes);
}

bool starts_comment(char c)
{
    return is_of(c, comment_class);
}

std::size_t skip_blanks(std::string_view line, std::size_t at)
{
    while (at < line.size() && is_blank(line[at]))
        ++at;
    return at;
}

std::size_t first_of(std::string_view line, std::size_t from, std::size_t to, std::uint16_t classes)
{
    while (from < to && !is_of(line[from], classes))
        ++from;
    return from;
}

std::string_view without_line_end(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

/// The label of the first word that starts at `at`, if it holds a ':'.
std::optional<line_part> label_at(std::string_view line, std::size_t at)
{
    const line_part word = word_at(line, at);
    const std::size_t colon = first_of(line, word.offset, word.end(), colon_class);
    if (colon == word.end())
        return std::nullopt;
    return line_part{word.offset, line.substr(word.offset, colon - word.offset)};
}

/// True when the byte at `at` (after the mnemonic) opens the comment: a
/// ';' anywhere, another comment start after a blank.
bool opens_comment(std::string_view line, std::size_t at)
{
    return is_of(line[at], semicolon_class) || (starts_comment(line[at]) && is_blank(line[at - 1]));
}

/// Reads the operands of `r` from [from, to): the text between its
/// mnemonic and its comment.
void read_operands(line_reading& r, std::size_t from, std::size_t to)
{
    const std::string_view line = r.line;
    if (part_between(line, from, to).text.empty())
        return;
    if (const std::size_t open = first_of(line, from, to, open_class); open < to)
        r.open = open;
    const bool base_form = r.row != nullptr && r.row->form == operand_form::value_and_base;
    for (;;) {
        const std::size_t comma = first_of(line, from, to, comma_class);
        const line_part piece = part_between(line, from, comma);
        const std::size_t open = base_form ? first_of(line, piece.offset, piece.end(), open_class) : piece.end();
        if (open < piece.end()) {
            r.operands.push_back(part_between(line, piece.offset, open));
            // The base register runs to the ')' or, without one, to the ','.
            const std::size_t close = first_of(line, open, piece.end(), close_class);
            r.operands.push_back(part_between(line, open + 1, close < piece.end() ? close : comma));
        } else {
            r.operands.push_back(piece);
        }
        if (comma == to)
            break;
        r.commas.push_back(comma);
        from = comma + 1;
    }
    for (const line_part& p : r.operands)
        if (!p.text.empty())
            r.operands_end = p.end();
}

} // namespace

std::size_t line_reading::written_count() const
{
    return static_cast<std::size_t>(
        std::count_if(operands.begin(), operands.end(), [](const line_part& p) { return !p.text.empty(); }));
}

line_part word_at(std::string_view line, std::size_t at)
{
    at = skip_blanks(line, at);
    const std::size_t end = first_of(line, at, line.size(), mnemonic_end);
    return {at, line.substr(at, end - at)};
}

line_part part_between(std::string_view line, std::size_t from, std::size_t to)
{
    while (from < to && is_blank(line[from]))
        ++from;
    while (to > from && is_blank(line[to - 1]))
        --to;
    return {from, line.substr(from, to - from)};
}

std::optional<line_part> label_of(std::string_view line)
{
    line = without_line_end(line);
    const std::size_t at = skip_blanks(line, 0);
    if (at == line.size() || starts_comment(line[at]))
        return std::nullopt;
    return label_at(line, at);
}

line_reading read_line(std::string_view text)
{
    line_reading r;
    r.line = without_line_end(text);
    const std::string_view line = r.line;
    std::size_t at = skip_blanks(line, 0);
    if (at < line.size() && !starts_comment(line[at])) {
        r.label = label_at(line, at);
        if (r.label)
            at = skip_blanks(line, r.label->end() + 1);
    }
    if (at == line.size())
        return r;
    if (starts_comment(line[at])) {
        r.comment = at;
        return r;
    }
    const line_part word = word_at(line, at);
    r.mnemonic = word;
    r.row = statement_row(word.text);
    r.operands_end = word.end();
    std::size_t limit = word.end();
    while (limit < line.size() && !opens_comment(line, limit))
        ++limit;
    if (limit < line.size())
        r.comment = limit;
    for (std::size_t i = word.offset + 1; i < limit; ++i)
        if (starts_comment(line[i]))
            r.glued_comments.push_back(i);
    read_operands(r, word.end(), limit);
    return r;
}

std::size_t glued_comment_in(std::string_view word)
{
    for (std::size_t i = 1; i < word.size(); ++i)
        if (starts_comment(word[i]))
            return i;
    return none;
}

std::optional<std::size_t> find_operand(const line_reading& reading, std::string_view name)
{
    if (name.empty() || !reading.mnemonic)
        return std::nullopt;
    constexpr std::uint16_t delimiters = white_classes | comma_class | open_class | close_class | semicolon_class;
    const std::string_view line = reading.line;
    std::optional<std::size_t> found;
    // Never in the comment, though the same text may stand there too.
    const std::size_t limit = reading.operands_limit();
    for (std::size_t at = line.find(name, reading.mnemonic->end()); at != none && at + name.size() <= limit;
         at = line.find(name, at + 1)) {
        const bool starts = is_of(line[at - 1], delimiters);
        const bool ends = at + name.size() == line.size() || is_of(line[at + name.size()], delimiters);
        if (starts && ends)
            found = at;
    }
    return found;
}

bool is_label_name(std::string_view name)
{
    if (name.empty() || starts_like_number(name.front()) || starts_comment(name.front()))
        return false;
    // Each of these ends an operand or the first word somewhere.
    constexpr std::uint16_t token_ends = comma_class | open_class | close_class | semicolon_class | colon_class;
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= ' ' || byte == 0x7F || is_of(c, token_ends);
    });
}
