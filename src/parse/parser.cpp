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
// it or nothing was left of it, and the number of each operand that was
// seen to be a register name as it was read, so that it is not looked up
// again.
//
// Every line is read in one pass in which each byte's classes come from
// one table, and a byte after the text stops every scan, so that no scan
// also counts bytes: the line feed that ends a line read from a source,
// or the NUL after a copy of a line that has none. Leaving that line feed
// out of the text changes nothing: every form's last operand, a directive's
// value and a mnemonic end at a line feed anyway, and an earlier operand
// that runs to the end of the line leaves the next one missing, which is
// refused the same with or without it. Every line with a statement takes
// this path, so it is kept to a few instructions a byte.
#include "parse/parser.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "common/fatal.h"
#include "common/source_events.h"
#include "common/state.h"
#include "common/text.h"
#include "common/warnings.h"
#include "encode/encode.h"
#include "labels/labels.h"

namespace {

/// Classes of a byte, one bit each. A token ends at the first byte whose
/// classes meet its end set.
enum : std::uint16_t {
    word_break = 1 << 0,  // space, tab, line feed, carriage return
    other_white = 1 << 1, // vertical tab, form feed
    space_class = 1 << 2,
    comma_class = 1 << 3,
    open_class = 1 << 4,  // '('
    close_class = 1 << 5, // ')'
    semicolon_class = 1 << 6,
    colon_class = 1 << 7,
    end_class = 1 << 8,   // NUL and line feed: may stand just after the text
};
constexpr std::uint16_t white_classes = word_break | other_white;

constexpr std::array<std::uint16_t, 256> byte_classes = [] {
    std::array<std::uint16_t, 256> classes{};
    auto add = [&](char c, std::uint16_t bits) { classes[static_cast<unsigned char>(c)] |= bits; };
    for (char c : {' ', '\t', '\n', '\r'})
        add(c, word_break);
    add('\v', other_white);
    add('\f', other_white);
    add(' ', space_class);
    add(',', comma_class);
    add('(', open_class);
    add(')', close_class);
    add(';', semicolon_class);
    add(':', colon_class);
    add('\0', end_class);
    add('\n', end_class);
    return classes;
}();

constexpr bool white_classes_are_white_space()
{
    for (int c = 0; c < 256; ++c)
        if (((byte_classes[static_cast<std::size_t>(c)] & white_classes) != 0) != is_white_space(static_cast<char>(c)))
            return false;
    return true;
}
static_assert(white_classes_are_white_space());

std::uint16_t classes_of(char c)
{
    return byte_classes[static_cast<unsigned char>(c)];
}

// Where each token ends.
constexpr std::uint16_t mnemonic_end = word_break;                   // " \t\n\r"
constexpr std::uint16_t value_end = word_break | semicolon_class;    // " \t\r\n;"
constexpr std::uint16_t first_operand_end = comma_class;             // ","
constexpr std::uint16_t second_operand_end = comma_class | open_class; // ",("
constexpr std::uint16_t third_operand_end = word_break | close_class | semicolon_class; // " );\t\n\r"
constexpr std::uint16_t last_operand_end = word_break | semicolon_class; // " ;\t\n\r"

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

/// The rest of the line: from `at` to `end`, where a NUL or a line feed
/// stands.
struct line_cursor {
    const char* at;
    const char* end;

    bool exhausted() const { return at == end; }

    [[gnu::always_inline]] void skip_white()
    {
        // An operand mostly follows its delimiter after one space. (The
        // byte at the end is never a space.)
        if (*at == ' ')
            ++at;
        for (;;) {
            while ((classes_of(*at) & white_classes) && !(classes_of(*at) & end_class))
                ++at;
            if (at == end || !(classes_of(*at) & white_classes))
                return;
            ++at; // a line feed inside the text is white space like any other
        }
    }

    /// The first position from `from` whose byte is of a class in `stop`,
    /// or the end.
    [[gnu::always_inline]] const char* find(const char* from, std::uint16_t stop) const
    {
        for (;;) {
            while (!(classes_of(*from) & (stop | end_class)))
                ++from;
            if (from == end || (classes_of(*from) & stop))
                return from;
            ++from; // a NUL or line feed inside the text is what `stop` says
        }
    }

    /// find(from, mnemonic_end | colon_class), eight bytes at a time while
    /// eight are left: the first word of every line is a label or a
    /// mnemonic. Bytes below 0x21 and ':' are flagged at once (the lowest
    /// flag is exact); a flagged byte that ends nothing, a control byte
    /// other than white space, is left to find.
    const char* find_first_word_end(const char* from) const
    {
        constexpr std::uint64_t ones = 0x0101010101010101ull;
        constexpr std::uint64_t highs = 0x80 * ones;
        for (; from + 8 <= end + 1; from += 8) {
            std::uint64_t bytes;
            std::memcpy(&bytes, from, 8);
            const std::uint64_t colons = bytes ^ (':' * ones);
            const std::uint64_t flags = (((bytes - 0x21 * ones) & ~bytes) | ((colons - ones) & ~colons)) & highs;
            if (flags != 0)
                return find(from + __builtin_ctzll(flags) / 8, mnemonic_end | colon_class);
        }
        return find(from, mnemonic_end | colon_class);
    }

    /// next_token: the text up to the first byte of `stop`; the cursor
    /// moves past that byte. None when the cursor is exhausted.
    std::optional<std::string_view> next_token(std::uint16_t stop)
    {
        if (exhausted())
            return std::nullopt;
        const char* token_end = find(at, stop);
        std::string_view token(at, static_cast<std::size_t>(token_end - at));
        at = token_end == end ? end : token_end + 1;
        return token;
    }

    /// The next operand: white space skipped, the token up to `stop` cut
    /// at its first space; none when nothing is left of it. `found`
    /// becomes the register number when the operand is a register name of
    /// three bytes, found as it is read; otherwise none. Always inline: a
    /// call per operand, with its result passed through memory, costs more
    /// than the scan.
    [[gnu::always_inline]] operand next_operand(std::uint16_t stop, known_register& found)
    {
        skip_white();
        const char* start = at;
        // Most operands are a register name of three bytes ("$t0") right
        // before the byte that ends them: looked up at once, with no scan.
        // A name's bytes are no delimiter, so it is the whole operand.
        if (end - start >= 3 && (start + 3 == end || (classes_of(start[3]) & stop))) {
            const int number = register_index.find({start, 3});
            if (number >= 0) {
                found = static_cast<std::uint8_t>(number);
                at = start + 3 == end ? end : start + 4;
                return std::string_view(start, 3);
            }
        }
        found = std::nullopt;
        // Other operands of three bytes are tested at once too.
        if (end - start >= 3
            && ((classes_of(start[0]) | classes_of(start[1]) | classes_of(start[2])) & (stop | space_class)) == 0
            && (start + 3 == end || (classes_of(start[3]) & stop))) {
            at = start + 3 == end ? end : start + 4;
            return std::string_view(start, 3);
        }
        const char* kept = find(start, stop | space_class);
        // A space that does not end the token only ends what is kept of it.
        const char* token_end = kept == end || (classes_of(*kept) & stop) ? kept : find(kept, stop);
        at = token_end == end ? end : token_end + 1;
        if (kept == start)
            return std::nullopt;
        return std::string_view(start, static_cast<std::size_t>(kept - start));
    }
};

/// The line being assembled, as a cursor: the line itself when it ends
/// in a line feed, otherwise a copy of it with a NUL after it, in a buffer
/// kept from line to line.
class line_copy {
public:
    line_cursor copy(std::string_view line)
    {
        // The line feed that ends nearly every line is the stop byte.
        if (line.back() == '\n')
            return {line.data(), line.data() + line.size() - 1};
        if (line.size() >= capacity_) {
            capacity_ = std::max(line.size() + 1, 2 * capacity_ + 256);
            bytes_ = std::make_unique_for_overwrite<char[]>(capacity_);
        }
        std::memcpy(bytes_.get(), line.data(), line.size());
        bytes_[line.size()] = '\0';
        return {bytes_.get(), bytes_.get() + line.size()};
    }

private:
    std::unique_ptr<char[]> bytes_;
    std::size_t capacity_ = 0;
};

line_copy copy_of_line;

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
            warn("base register '%s' lacks its closing ')'\n", {*base_register});
    }
    skip_spaces(rest);
    if (rest.empty() || is_comment_start(rest.front()))
        return;
    while (is_white_space(rest.back()))
        rest.remove_suffix(1);
    warn("text '%s' after the last operand is ignored\n", {rest});
}

/// Reports the comment after a statement's last operand (`rest`), if the
/// line ends in one; for lw and sw (`base_register`), after the ')'.
[[gnu::cold]] void note_line_end_comment(std::string_view rest, bool base_register)
{
    skip_spaces(rest);
    if (base_register && !rest.empty() && rest.front() == ')') {
        rest.remove_prefix(1);
        skip_spaces(rest);
    }
    if (!rest.empty() && is_comment_start(rest.front()))
        note_source(source_role::comment, rest);
}

/// Assembles the statement whose mnemonic is `mnemonic`; `cursor` is the
/// rest of the line after it.
void assemble_statement(std::string_view mnemonic, line_cursor cursor)
{
    if (mnemonic.front() == '.') {
        cursor.skip_white();
        std::optional<std::string_view> value = cursor.next_token(value_end);
        note_source(source_role::directive, mnemonic);
        emit_data(mnemonic, value);
        if (source_observed())
            note_line_end_comment(text_after(*value, cursor), false);
        if (warnings_enabled())
            warn_of_line_end(text_after(*value, cursor), std::nullopt);
        return;
    }
    const int row_number = statement_index.find(mnemonic);
    if (row_number < 0) {
        if (!cursor.exhausted() && *cursor.at == ':')
            fatal_error("Line %d: Label '%s' must be terminated with ':'\n", {line_number, mnemonic});
        malformed_statement();
    }
    const statement_info& row = statement_table[static_cast<std::size_t>(row_number)];
    note_source(source_role::mnemonic, mnemonic);
    operand first, second, third;
    known_registers registers;
    switch (row.form) {
    case operand_form::three_registers:
    case operand_form::registers_and_value:
    case operand_form::registers_and_target:
    case operand_form::value_and_base:
        first = cursor.next_operand(first_operand_end, registers.first);
        second = cursor.next_operand(second_operand_end, registers.second);
        third = cursor.next_operand(third_operand_end, registers.third);
        break;
    case operand_form::two_registers:
    case operand_form::load_address:
        first = cursor.next_operand(first_operand_end, registers.first);
        second = cursor.next_operand(last_operand_end, registers.second);
        break;
    case operand_form::control_code:
        first = cursor.next_operand(last_operand_end, registers.first);
        break;
    case operand_form::no_operands:
        break;
    }
    encode_statement(row, first, second, third, registers);
    // The statement was whole, so every operand its form reads is there.
    if (warnings_enabled() || source_observed()) {
        const std::string_view last = third ? *third : second ? *second : first ? *first : mnemonic;
        const bool base_last = row.form == operand_form::value_and_base;
        if (source_observed())
            note_line_end_comment(text_after(last, cursor), base_last);
        if (warnings_enabled())
            warn_of_line_end(text_after(last, cursor), base_last ? third : std::nullopt);
    }
}

} // namespace

void assemble_statement_line(std::string_view line)
{
    if (line.empty())
        return;
    // Most lines start at once: only an indented one is skipped into.
    if (is_white_space(line.front())) {
        skip_spaces(line);
        if (line.empty())
            return;
        if (is_comment_start(line.front())) {
            note_source(source_role::comment, line);
            return;
        }
    } else if (is_comment_start(line.front())) {
        note_source(source_role::comment, line);
        return;
    }

    line_cursor cursor = copy_of_line.copy(line);
    // The first word ends at white space; a ':' in it makes it a label.
    const char* const word = cursor.at;
    const char* const colon_or_end = cursor.find_first_word_end(word);
    const bool has_colon = colon_or_end != cursor.end && *colon_or_end == ':';
    if (has_colon && colon_or_end + 1 == cursor.end) {
        // The commonest label line: a label alone, nothing after its ':'.
        define_label(std::string_view(word, static_cast<std::size_t>(colon_or_end - word)));
        return;
    }
    const char* const word_end = has_colon ? cursor.find(colon_or_end, mnemonic_end) : colon_or_end;
    cursor.at = word_end == cursor.end ? cursor.end : word_end + 1;
    cursor.skip_white();

    if (!has_colon) {
        assemble_statement(std::string_view(word, static_cast<std::size_t>(word_end - word)), cursor);
        return;
    }

    define_label(std::string_view(word, static_cast<std::size_t>(colon_or_end - word)));
    // Text right after the ':' starts the statement, as if a space stood
    // there; otherwise the statement starts after the white space that
    // followed the label. A vertical tab or form feed does not end the
    // first word, so one right after the ':' is still in it: skip white
    // space of all six kinds there too.
    if (colon_or_end + 1 < word_end) {
        cursor.at = colon_or_end + 1;
        cursor.skip_white();
    }
    if (cursor.exhausted())
        return;
    if (is_comment_start(*cursor.at)) {
        note_source(source_role::comment, {cursor.at, static_cast<std::size_t>(cursor.end - cursor.at)});
        return;
    }
    // White space after the mnemonic is not skipped here: the ':' test
    // looks at the character right after the one that ended it.
    std::string_view mnemonic = *cursor.next_token(mnemonic_end);
    assemble_statement(mnemonic, cursor);
}
