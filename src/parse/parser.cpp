// The statement parser.
//
//   line      := [white] [label] [white] (comment | statement | nothing)
//   label     := first word of the line, if it holds a ':'
//   statement := directive value | mnemonic operands
//
// Each operand ends at its own set of characters (below); white space is
// skipped before each. Text after the last operand a form reads is never
// looked at. The mnemonic is looked up once, in the statement table, and
// its row says which operands to read; the encoder gets the row and the
// operands, each cut at its first space, none when the line ended before
// it or nothing was left of it.
#include "parse/parser.h"

#include "common/fatal.h"
#include "common/state.h"
#include "common/text.h"
#include "common/warnings.h"
#include "encode/encode.h"
#include "labels/labels.h"
#include "parse/tokens.h"

namespace {

constexpr delimiter_set word_end(" \t\n\r");
constexpr delimiter_set value_end(" \t\r\n;");
/// Where an operand ends, and where the text kept of it ends: at its
/// first space, or at the end if that comes first.
struct operand_end {
    delimiter_set end;
    delimiter_set end_or_space;
    constexpr explicit operand_end(std::string_view delimiters)
        : end(delimiters), end_or_space(end.with(' '))
    {
    }
};
constexpr operand_end first_operand_end(",");
constexpr operand_end second_operand_end(",(");
constexpr operand_end third_operand_end(" );\t\n\r");
constexpr operand_end last_operand_end(" ;\t\n\r");

/// Every mnemonic, by its row of statement_table. The names are distinct,
/// so at most one row matches whatever order they were tried in.
constexpr auto statement_index = name_index<statement_table.size()>([] {
    std::array<std::string_view, statement_table.size()> names{};
    for (std::size_t i = 0; i < statement_table.size(); ++i)
        names[i] = statement_table[i].mnemonic;
    return names;
}());

bool is_comment_start(char c)
{
    return c == ';' || c == '!' || c == '#';
}

std::optional<std::string_view> next_text(std::string_view& cursor, const delimiter_set& end)
{
    skip_spaces(cursor);
    return next_token(cursor, end);
}

constexpr delimiter_set white_space(" \t\n\v\f\r");

/// The next operand, cut at its first space; none when nothing is left.
/// It is skip_spaces, next_token and cut_at_space in one pass over the
/// bytes, each tested with one table lookup: every line reads up to three.
operand next_operand(std::string_view& cursor, const operand_end& end)
{
    const char* p = cursor.data();
    const char* const stop = p + cursor.size();
    while (p != stop && white_space.contains(*p))
        ++p;
    const char* const start = p;
    while (p != stop && !end.end_or_space.contains(*p))
        ++p;
    const char* const kept = p;
    while (p != stop && !end.end.contains(*p))
        ++p;
    cursor = std::string_view(p == stop ? p : p + 1, stop);
    if (kept == start)
        return std::nullopt;
    return std::string_view(start, kept);
}

/// The text from the end of `token` to the end of `cursor`, both views
/// into one line.
std::string_view text_after(std::string_view token, std::string_view cursor)
{
    const char* end = cursor.data() + cursor.size();
    const char* from = token.data() + token.size();
    return {from, static_cast<std::size_t>(end - from)};
}

/// Warns of what follows the last operand (`rest`) when it is not a
/// comment; for lw and sw (`base_register`), when the base register lacks
/// its ')'.
[[gnu::cold]] void warn_of_line_end(std::string_view rest, std::optional<std::string_view> base_register)
{
    if (base_register) {
        skip_spaces(rest);
        if (!rest.empty() && rest.front() == ')')
            rest.remove_prefix(1);
        else
            warn("base register '%s' lacks its closing ')'\n", {*base_register});
    }
    skip_spaces(rest);
    if (rest.empty() || is_comment_start(rest.front()))
        return;
    while (is_white_space(rest.back()))
        rest.remove_suffix(1);
    warn("text '%s' after the last operand is ignored\n", {rest});
}

/// Assembles the statement whose mnemonic is `mnemonic`; `cursor` is the
/// rest of the line after it.
void assemble_statement(std::string_view mnemonic, std::string_view cursor)
{
    if (mnemonic.front() == '.') {
        std::optional<std::string_view> value = next_text(cursor, value_end);
        emit_data(mnemonic, value);
        if (warnings_enabled())
            warn_of_line_end(text_after(*value, cursor), std::nullopt);
        return;
    }
    const int row_number = statement_index.find(mnemonic);
    if (row_number < 0) {
        if (!cursor.empty() && cursor.front() == ':')
            fatal_error("Line %d: Label '%s' must be terminated with ':'\n", {line_number, mnemonic});
        malformed_statement();
    }
    const statement_info& row = statement_table[static_cast<std::size_t>(row_number)];
    operand first, second, third;
    switch (row.form) {
    case operand_form::three_registers:
    case operand_form::registers_and_value:
    case operand_form::registers_and_target:
    case operand_form::value_and_base:
        first = next_operand(cursor, first_operand_end);
        second = next_operand(cursor, second_operand_end);
        third = next_operand(cursor, third_operand_end);
        break;
    case operand_form::two_registers:
    case operand_form::load_address:
        first = next_operand(cursor, first_operand_end);
        second = next_operand(cursor, last_operand_end);
        break;
    case operand_form::control_code:
        first = next_operand(cursor, last_operand_end);
        break;
    case operand_form::no_operands:
        break;
    }
    encode_statement(row, first, second, third);
    // The statement was whole, so every operand its form reads is there.
    if (warnings_enabled()) {
        const std::string_view last = third ? *third : second ? *second : first ? *first : mnemonic;
        const bool base_last = row.form == operand_form::value_and_base;
        warn_of_line_end(text_after(last, cursor), base_last ? third : std::nullopt);
    }
}

} // namespace

void assemble_statement_line(std::string_view line)
{
    std::string_view cursor = line;
    skip_spaces(cursor);
    if (cursor.empty() || is_comment_start(cursor.front()))
        return;

    std::string_view first_word = *next_token(cursor, word_end);
    skip_spaces(cursor);

    const std::size_t colon = find_byte(first_word, ':');
    if (colon == first_word.size()) {
        assemble_statement(first_word, cursor);
        return;
    }

    define_label(first_word.substr(0, colon));
    // Text right after the ':' starts the statement, as if a space stood
    // there; otherwise the statement starts after the white space that
    // followed the label. A vertical tab or form feed does not end the
    // first word, so one right after the ':' is still in it: skip white
    // space of all six kinds there too.
    if (colon + 1 < first_word.size()) {
        cursor = line.substr(static_cast<std::size_t>(first_word.data() - line.data()) + colon + 1);
        skip_spaces(cursor);
    }
    if (cursor.empty() || is_comment_start(cursor.front()))
        return;
    // White space after the mnemonic is not skipped here: the ':' test
    // looks at the character right after the one that ended it.
    std::string_view mnemonic = *next_token(cursor, word_end);
    assemble_statement(mnemonic, cursor);
}
