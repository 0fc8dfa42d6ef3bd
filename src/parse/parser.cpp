// The statement parser.
//
//   line      := [white] [label] [white] (comment | statement | nothing)
//   label     := first word of the line, if it holds a ':'
//   statement := directive value | mnemonic operands
//
// Each operand ends at its own set of characters (below); white space is
// skipped before each. Text after the last operand a form reads is never
// looked at. The mnemonic is looked up once, in the statement table, and
// its row says how many operands to read; the encoder gets the row and the
// operands, each cut at its first space, none when the line ended before
// it or nothing was left of it, and the number of each operand that was
// seen to be a register name as it was read, so that it is not looked up
// again.
//
// The scanner stops at the line feed that ends a line read from a source.
// Leaving that line feed out of the text changes nothing: every form's
// last operand, a directive's value and a mnemonic end at a line feed
// anyway, and an earlier operand that runs to the end of the line leaves
// the next one missing, which is refused the same with or without it.
#include "parse/parser.h"

#include "common/fatal.h"
#include "common/source_events.h"
#include "common/state.h"
#include "common/text.h"
#include "common/warnings.h"
#include "encode/encode.h"
#include "parse/scanner.h"

namespace {

// Where each token ends.
constexpr std::uint16_t value_end = word_break | semicolon_class;                       // " \t\r\n;"
constexpr std::uint16_t first_operand_end = comma_class;                                // ","
constexpr std::uint16_t second_operand_end = comma_class | open_class;                  // ",("
constexpr std::uint16_t third_operand_end = word_break | close_class | semicolon_class; // " );\t\n\r"
constexpr std::uint16_t last_operand_end = word_break | semicolon_class;                // " ;\t\n\r"

/// Where each operand ends, by the number of operands a form takes: the
/// third of three also ends at the ')' of a base register.
constexpr std::array<std::array<std::uint16_t, max_operands>, max_operands + 1> operand_ends{{
    {},
    {last_operand_end},
    {first_operand_end, last_operand_end},
    {first_operand_end, second_operand_end, third_operand_end},
}};

line_copy copy_of_line;

/// Every mnemonic, by its row of statement_table. The names are distinct,
/// so at most one row matches whatever order they were tried in.
constexpr auto statement_index = name_index<statement_table.size()>([] {
    std::array<std::string_view, statement_table.size()> names{};
    for (std::size_t i = 0; i < statement_table.size(); ++i)
        names[i] = statement_table[i].mnemonic;
    return names;
}());

/// The text from the end of `token` to the end of the line.
std::string_view text_after(std::string_view token, const line_cursor& cursor)
{
    const char* from = token.data() + token.size();
    return {from, static_cast<std::size_t>(cursor.end - from)};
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
            warn(diagnostic_kind::unclosed_base, {*base_register});
    }
    skip_spaces(rest);
    if (rest.empty() || is_comment_start(rest.front()))
        return;
    while (is_white_space(rest.back()))
        rest.remove_suffix(1);
    warn(diagnostic_kind::ignored_text, {rest});
}

/// Reports the comment after a statement's last operand (`rest`), if the
/// line ends in one; for lw and sw (`base_register`), after the ')'. Its
/// blanks are passed by a loop of its own: one more caller of skip_spaces
/// would have it no longer inlined on the hot path.
[[gnu::cold, gnu::noinline]] void note_line_end_comment(std::string_view rest, bool base_register)
{
    auto pass_blanks = [&] {
        while (!rest.empty() && is_white_space(rest.front()))
            rest.remove_prefix(1);
    };
    pass_blanks();
    if (base_register && !rest.empty() && rest.front() == ')') {
        rest.remove_prefix(1);
        pass_blanks();
    }
    if (!rest.empty() && is_comment_start(rest.front()))
        note_source(source_role::comment, rest);
}

/// Reports the tokens of a statement that was encoded: its mnemonic, each
/// operand as its form read it (a label operand was reported as it was
/// looked up), and the comment after them. Once per statement, after it
/// succeeded, so that a run without an observer pays one test a statement.
[[gnu::cold, gnu::noinline]] void note_statement(const statement_info& row, std::string_view mnemonic,
                                                 std::array<std::optional<std::string_view>, max_operands> texts,
                                                 const char* line_end)
{
    const std::string_view last = row.operand_count == 0 ? mnemonic : *texts[row.operand_count - 1];
    const char* const after_last = last.data() + last.size();
    const std::string_view rest(after_last, static_cast<std::size_t>(line_end - after_last));
    note_source(source_role::mnemonic, mnemonic);
    for (std::size_t i = 0; i < row.operand_count; ++i) {
        const std::string_view text = *texts[i];
        // The operand that may be a value: the last of three (not add's
        // and nand's, a register), or lw's and sw's second; spop's code is
        // always a number, la's label never one.
        const bool value = (row.operand_count == 3 && row.form != operand_form::three_registers
                            && i == (row.form == operand_form::value_and_base ? 1u : 2u))
                           || row.form == operand_form::control_code;
        if (row.form == operand_form::load_address && i == 1)
            continue;
        if (!value)
            note_source(source_role::register_name, text);
        else if (row.form == operand_form::control_code || starts_like_number(text.front()))
            note_source(source_role::number, text);
    }
    note_line_end_comment(rest, row.form == operand_form::value_and_base);
}

/// Ends the statement whose first word, `mnemonic`, is none; `next` is
/// the next byte of the line after the white space that followed it, or
/// null at the line's end. Out of line, its arguments in registers: the
/// reading of a statement stays as small as it was.
[[noreturn, gnu::cold, gnu::noinline]] void unknown_mnemonic(std::string_view mnemonic, const char* next)
{
    const char* const after = mnemonic.data() + mnemonic.size();
    if (next != nullptr && *next == ':')
        fatal_error(diagnostic_kind::label_colon, {line_number, mnemonic},
                    {.token = std::string_view(after, static_cast<std::size_t>(next - after))});
    fatal_error(diagnostic_kind::unknown_mnemonic, {line_number, mnemonic}, {.token = mnemonic});
}

/// Reads the operands of the statement whose mnemonic is `mnemonic` and
/// has them encoded; `cursor` is the rest of the line after it.
void read_statement(std::string_view mnemonic, line_cursor cursor)
{
    if (mnemonic.front() == '.') {
        cursor.skip_white();
        std::optional<std::string_view> value = cursor.next_token(value_end);
        emit_data(mnemonic, value);
        if (source_observed()) [[unlikely]] {
            note_directive_source(mnemonic, location_counter - 1);
            note_source(source_role::number, *value);
            note_line_end_comment(text_after(*value, cursor), false);
        }
        if (warnings_enabled())
            warn_of_line_end(text_after(*value, cursor), std::nullopt);
        return;
    }
    const int row_number = statement_index.find(mnemonic);
    if (row_number < 0)
        unknown_mnemonic(mnemonic, cursor.exhausted() ? nullptr : cursor.at);
    const statement_info& row = statement_table[static_cast<std::size_t>(row_number)];
    operands operands{};
    // One case per count, so that each scan is made for its own end set.
    switch (row.operand_count) {
    case 3:
        operands[0] = cursor.next_operand(operand_ends[3][0]);
        operands[1] = cursor.next_operand(operand_ends[3][1]);
        operands[2] = cursor.next_operand(operand_ends[3][2]);
        break;
    case 2:
        operands[0] = cursor.next_operand(operand_ends[2][0]);
        operands[1] = cursor.next_operand(operand_ends[2][1]);
        break;
    case 1:
        operands[0] = cursor.next_operand(operand_ends[1][0]);
        break;
    }
    encode_statement(row, operands);
    if (source_observed()) [[unlikely]]
        note_statement(row, mnemonic, {operands[0].text, operands[1].text, operands[2].text}, cursor.end);
    // The statement was whole, so every operand its form reads is there.
    if (warnings_enabled()) {
        const std::string_view last = row.operand_count == 0 ? mnemonic : *operands[row.operand_count - 1].text;
        const bool base_last = row.form == operand_form::value_and_base;
        warn_of_line_end(text_after(last, cursor), base_last ? operands[2].text : std::nullopt);
    }
}

} // namespace

void read_statement_line(std::string_view line)
{
    if (line.empty())
        return;
    // Most lines start at once: only an indented one is skipped into.
    if (is_white_space(line.front())) {
        skip_spaces(line);
        if (line.empty() || is_comment_start(line.front()))
            return;
    } else if (is_comment_start(line.front())) {
        return;
    }

    line_cursor cursor = copy_of_line.copy(line);
    // The first word ends at white space; a ':' in it makes it a label.
    const char* const word = cursor.at;
    const char* const colon_or_end = cursor.find_first_word_end(word);
    const bool has_colon = colon_or_end != cursor.end && *colon_or_end == ':';
    if (has_colon && colon_or_end + 1 == cursor.end) {
        // The commonest label line: a label alone, nothing after its ':'.
        define_label_here(std::string_view(word, static_cast<std::size_t>(colon_or_end - word)));
        return;
    }
    const char* const word_end = has_colon ? cursor.find(colon_or_end, mnemonic_end) : colon_or_end;
    cursor.at = word_end == cursor.end ? cursor.end : word_end + 1;
    cursor.skip_white();

    if (!has_colon) {
        read_statement(std::string_view(word, static_cast<std::size_t>(word_end - word)), cursor);
        return;
    }

    define_label_here(std::string_view(word, static_cast<std::size_t>(colon_or_end - word)));
    // Text right after the ':' starts the statement, as if a space stood
    // there; otherwise the statement starts after the white space that
    // followed the label. A vertical tab or form feed does not end the
    // first word, so one right after the ':' is still in it: skip white
    // space of all six kinds there too.
    if (colon_or_end + 1 < word_end) {
        cursor.at = colon_or_end + 1;
        cursor.skip_white();
    }
    if (cursor.exhausted() || is_comment_start(*cursor.at)) {
        if (source_observed() && !cursor.exhausted()) [[unlikely]]
            note_source(source_role::comment, {cursor.at, static_cast<std::size_t>(cursor.end - cursor.at)});
        return;
    }
    // White space after the mnemonic is not skipped here: the ':' test
    // looks at the character right after the one that ended it.
    std::string_view mnemonic = *cursor.next_token(mnemonic_end);
    read_statement(mnemonic, cursor);
}
