// The extended language's statement reader.
//
//   line      := [white] [label] [white] (comment | statement | nothing)
//   statement := mnemonic operands | directive arguments
//
// Register operands are cut as the base language cuts them; a value
// operand is an expression (parse/expression.h), read from where the
// operand starts to where it can go on no longer, so it may hold blanks
// and parentheses. lw and sw then take their base register in
// parentheses. Text after the last operand is not examined, as in the
// base language (-W warns of it).
//
// An included file's lines are assembled here, each as a line of its own
// file (line_number counts them), and an error in one names its file and
// the chain of lines that included it.
#include "parse/extended.h"

#include <algorithm>
#include <exception>
#include <sys/stat.h>

#include "common/fatal.h"
#include "common/files.h"
#include "common/hex.h"
#include "common/lines.h"
#include "common/source_events.h"
#include "common/state.h"
#include "common/text.h"
#include "common/warnings.h"
#include "encode/encode.h"
#include "encode/extended.h"
#include "parse/expression.h"
#include "parse/parser.h"
#include "parse/scanner.h"

namespace {

constexpr std::uint16_t first_operand_end = comma_class;                                // ","
constexpr std::uint16_t second_operand_end = comma_class | open_class;                  // ",("
constexpr std::uint16_t third_operand_end = word_break | close_class | semicolon_class; // " );\t\n\r"

struct include_frame {
    std::string path;      // as found
    std::string canonical; // to find a cycle
    std::int64_t included_on = 0; // the line of the file before it that included it
    std::string_view line = {};   // its line being assembled
};

/// The row of statement_table whose mnemonic is `mnemonic`, letter case
/// ignored, or -1. A loop: the base parser's hash, called from here too,
/// would no longer be inlined on its hot path.
int statement_row_of(std::string_view mnemonic)
{
    for (std::size_t i = 0; i < statement_table.size(); ++i)
        if (same_ignoring_case(mnemonic, statement_table[i].mnemonic))
            return static_cast<int>(i);
    return -1;
}

std::vector<std::string> include_dirs;
std::vector<include_frame> include_stack; // the main source first
included_line_observer observe_included = nullptr;
line_copy copy_of_line;

/// The address where the line's statement writes its first word: moved by
/// .org, so that the words it skips are not taken for written.
std::uint32_t statement_start = 0;

std::string_view rest_of(const line_cursor& cursor)
{
    return {cursor.at, static_cast<std::size_t>(cursor.end - cursor.at)};
}

/// With -W: warns of text after the last operand that is not a comment.
void warn_of_rest(std::string_view rest)
{
    if (!warnings_enabled())
        return;
    skip_blanks(rest);
    if (rest.empty() || is_comment_start(rest.front()))
        return;
    while (is_white_space(rest.back()))
        rest.remove_suffix(1);
    warn(diagnostic_kind::ignored_text, {rest});
}

/// True when nothing of a value operand is written at the start of `text`.
bool value_missing(std::string_view text)
{
    skip_blanks(text);
    return text.empty() || text.front() == ';' || text.front() == ')' || text.front() == ',';
}

/// The expression at the start of `text`, and the text after it.
read_result value_at(std::string_view text)
{
    // Two at most are read for one statement (.fill); their room is kept
    // from line to line, so that reading one costs no allocation.
    static expression slots[2];
    static unsigned next = 0;
    next ^= 1;
    return read_expression(text, slots[next]);
}

/// The written text of an expression: a view of the line, for messages.
std::string_view written_of(std::string_view text, const read_result& r)
{
    skip_blanks(text);
    return text.substr(0, r.value.text.size());
}

/// Ends the run when a name that ends the value `value` (written as
/// `written`) has a ':' or a '(' glued after it: the base language reads
/// such a run as one label's name, which no line can define, where the
/// value's reader would stop at that byte and leave the rest ignored.
void refuse_glued_name(const read_result& value, std::string_view written)
{
    const std::string_view rest = value.rest;
    if (rest.empty() || (rest.front() != ':' && rest.front() != '(') || value.value.items.empty()
        || value.value.items.back().op != expression_op::symbol)
        return;
    std::size_t end = 0;
    while (end < rest.size() && !is_white_space(rest[end]) && rest[end] != ',' && rest[end] != ')'
           && !is_comment_start(rest[end]))
        ++end;
    const std::string_view name(written.data(), written.size() + end);
    fail_at(name, diagnostic_kind::unresolved_label, {line_number, name});
}

/// The next register operand, cut as the base language cuts it: white
/// space skipped, up to a byte of `stop` (the cursor moves past it), kept
/// up to its first space; none when nothing is kept.
operand next_register(line_cursor& cursor, std::uint16_t stop)
{
    cursor.skip_white();
    const char* const start = cursor.at;
    const char* const kept = cursor.find(start, stop | space_class);
    const char* const token_end = kept == cursor.end || (classes_of(*kept) & stop) ? kept : cursor.find(kept, stop);
    cursor.at = token_end == cursor.end ? cursor.end : token_end + 1;
    if (kept == start)
        return {};
    return {std::string_view(start, static_cast<std::size_t>(kept - start)), std::nullopt};
}

/// A register operand looked up (letter case ignored, as the base
/// language does); ends the run with the register message when it is none.
std::uint8_t register_of(const operand& o)
{
    note_source(source_role::register_name, *o.text);
    for (std::size_t i = 0; i < register_names.size(); ++i)
        if (same_ignoring_case(*o.text, register_names[i]))
            return static_cast<std::uint8_t>(i);
    unknown_register(*o.text);
}

/// Ends the run for an operand of `row`'s statement that is not written,
/// with the kind the base language gives a short operand list.
[[noreturn]] void operand_missing(const statement_info& row)
{
    fatal_error(diagnostic_kind::operand_count, {line_number, row.mnemonic});
}

/// Reads the operands of `row`'s statement, whose mnemonic starts at
/// `statement`; the forms without a value are read by the base language's
/// reader, which reads them alike.
void read_instruction(const statement_info& row, const char* statement, line_cursor cursor)
{
    operands ops{};
    switch (row.form) {
    case operand_form::three_registers:
    case operand_form::two_registers:
    case operand_form::no_operands:
        // With its line feed, when it has one, so the base reader's tokens
        // are views into the line itself.
        read_statement_line(std::string_view(statement, static_cast<std::size_t>(cursor.end - statement)
                                                            + (*cursor.end == '\n' ? 1 : 0)));
        return;
    case operand_form::registers_and_value:
    case operand_form::registers_and_target: {
        ops[0] = next_register(cursor, first_operand_end);
        ops[1] = next_register(cursor, second_operand_end);
        if (!ops[0].text || !ops[1].text || value_missing(rest_of(cursor)))
            operand_missing(row);
        const std::uint8_t rb = register_of(ops[1]);
        const std::uint8_t ra = register_of(ops[0]);
        read_result value = value_at(rest_of(cursor));
        const std::string_view written = written_of(rest_of(cursor), value);
        refuse_glued_name(value, written);
        encode_value_statement(row, ra, rb, value.value, written);
        warn_of_rest(value.rest);
        return;
    }
    case operand_form::value_and_base: {
        ops[0] = next_register(cursor, first_operand_end);
        std::string_view text = rest_of(cursor);
        skip_blanks(text);
        // "($sp)" is a base register with its value missing, not a value.
        std::string_view inside = text.empty() || text.front() != '(' ? std::string_view() : text.substr(1);
        skip_blanks(inside);
        if (!ops[0].text || value_missing(text) || (text.front() == '(' && (inside.empty() || inside.front() == '$')))
            operand_missing(row);
        read_result value = value_at(text);
        const std::string_view written = written_of(text, value);
        line_cursor after{value.rest.data(), cursor.end};
        after.skip_white();
        if (after.exhausted() || (*after.at != '(' && *after.at != ','))
            operand_missing(row);
        ++after.at;
        ops[2] = next_register(after, third_operand_end);
        if (!ops[2].text)
            operand_missing(row);
        const std::uint8_t rb = register_of(ops[2]);
        const std::uint8_t ra = register_of(ops[0]);
        encode_value_statement(row, ra, rb, value.value, written);
        std::string_view rest(ops[2].text->data() + ops[2].text->size(),
                              static_cast<std::size_t>(cursor.end - (ops[2].text->data() + ops[2].text->size())));
        skip_blanks(rest);
        if (!rest.empty() && rest.front() == ')')
            rest.remove_prefix(1);
        else if (warnings_enabled())
            warn(diagnostic_kind::unclosed_base, {*ops[2].text});
        warn_of_rest(rest);
        return;
    }
    case operand_form::control_code:
    case operand_form::load_address: {
        const bool la = row.form == operand_form::load_address;
        if (la)
            ops[0] = next_register(cursor, first_operand_end);
        if ((la && !ops[0].text) || value_missing(rest_of(cursor)))
            operand_missing(row);
        const std::uint8_t ra = la ? register_of(ops[0]) : 0;
        read_result value = value_at(rest_of(cursor));
        const std::string_view written = written_of(rest_of(cursor), value);
        refuse_glued_name(value, written);
        encode_value_statement(row, ra, 0, value.value, written);
        warn_of_rest(value.rest);
        return;
    }
    }
}

/// The text after a directive's first argument and its ','; ends the run
/// with the form of the directive when there is no ','.
std::string_view after_comma(std::string_view rest, std::string_view directive, std::string_view form)
{
    skip_blanks(rest);
    if (rest.empty() || rest.front() != ',')
        fail_at(directive, diagnostic_kind::directive_form, {line_number, directive, form});
    rest.remove_prefix(1);
    return rest;
}

void include_file(std::string_view name, std::string_view written);

void read_directive(std::string_view directive, line_cursor cursor)
{
    cursor.skip_white();
    std::string_view text = rest_of(cursor);
    const auto data = std::find_if(directive_table.begin(), directive_table.end(),
                                   [&](const directive_info& row) { return same_ignoring_case(directive, row.name); });
    const auto extended = std::find_if(extended_directive_names.begin(), extended_directive_names.end(),
                                       [&](std::string_view name) { return same_ignoring_case(directive, name); });
    if (data == directive_table.end() && extended == extended_directive_names.end())
        fail_at(directive, diagnostic_kind::unknown_directive, {line_number, directive});
    const std::string_view lower = data != directive_table.end() ? data->name : *extended;
    // Reported once the directive is done, with location_counter past its
    // words, as the base language reports a statement.
    struct note_when_done {
        std::string_view name;
        ~note_when_done()
        {
            if (std::uncaught_exceptions() == 0)
                note_directive_source(name, statement_start);
        }
    } noted{directive};
    if (text.empty())
        malformed_statement(diagnostic_kind::missing_value);
    if (data != directive_table.end()) {
        if (text.front() == ';') {
            // An empty value stores 0, as in the base language.
            emit_word(0);
            return;
        }
        read_result value = value_at(text);
        const std::string_view written = written_of(text, value);
        emit_data_value(*data, value.value, written);
        warn_of_rest(value.rest);
        return;
    }
    if (lower == ".equ") {
        const std::size_t comma = text.find(',');
        std::string_view name = text.substr(0, comma);
        while (!name.empty() && is_white_space(name.back()))
            name.remove_suffix(1);
        if (comma == std::string_view::npos || value_missing(text.substr(comma + 1)))
            fail_at(directive, diagnostic_kind::equ_form,
                           {line_number, directive});
        read_result value = value_at(text.substr(comma + 1));
        const std::string_view written = written_of(text.substr(comma + 1), value);
        define_constant_statement(name, value.value, written);
        warn_of_rest(value.rest);
        return;
    }
    if (lower == ".org" || lower == ".space" || lower == ".fill") {
        if (value_missing(text))
            malformed_statement(diagnostic_kind::missing_value);
        read_result first = value_at(text);
        const std::string_view first_text = written_of(text, first);
        if (lower == ".org") {
            set_location(first.value, first_text);
            statement_start = location_counter;
            warn_of_rest(first.rest);
        } else if (lower == ".space") {
            emit_fill(first.value, first_text, nullptr, {});
            warn_of_rest(first.rest);
        } else {
            const std::string_view value_text = after_comma(first.rest, directive, "a count and a value: .fill count, value");
            if (value_missing(value_text))
                malformed_statement(diagnostic_kind::missing_value);
            read_result value = value_at(value_text);
            emit_fill(first.value, first_text, &value.value, written_of(value_text, value));
            warn_of_rest(value.rest);
        }
        return;
    }
    // .ascii, .asciz and .include take a string.
    if (text.front() != '"')
        fail_at(text.substr(0, 1), diagnostic_kind::string_expected, {line_number, directive});
    std::string bytes;
    const std::string_view after = read_string_literal(text, bytes);
    const std::string_view written = text.substr(0, static_cast<std::size_t>(after.data() - text.data()));
    if (lower != ".include")
        note_source(source_role::number, written);
    if (lower == ".include") {
        include_file(bytes, written);
        // The included lines wrote their words, not this one.
        statement_start = location_counter;
    } else
        emit_string(bytes, lower == ".asciz");
    warn_of_rest(after);
}

void read_statement(std::string_view mnemonic, line_cursor cursor)
{
    if (mnemonic.front() == '.') {
        read_directive(mnemonic, cursor);
        return;
    }
    const int row = statement_row_of(mnemonic);
    if (row < 0) {
        if (!cursor.exhausted() && *cursor.at == ':')
            fail_at(std::string_view(mnemonic.data() + mnemonic.size(),
                                            static_cast<std::size_t>(cursor.at - (mnemonic.data() + mnemonic.size()))), diagnostic_kind::label_colon, {line_number, mnemonic});
        fatal_error(diagnostic_kind::unknown_mnemonic, {line_number, mnemonic}, {.token = mnemonic});
    }
    const statement_info& info = statement_table[static_cast<std::size_t>(row)];
    read_instruction(info, mnemonic.data(), cursor);
    // The base reader reports the forms it reads; the others are reported
    // here, once encoded.
    if (info.form != operand_form::three_registers && info.form != operand_form::two_registers
        && info.form != operand_form::no_operands)
        note_source(source_role::mnemonic, mnemonic);
}

void read_line(std::string_view line)
{
    skip_blanks(line);
    if (line.empty() || is_comment_start(line.front()))
        return;
    line_cursor cursor = copy_of_line.copy(line);
    const char* const word = cursor.at;
    const char* const colon_or_end = cursor.find(word, mnemonic_end | colon_class);
    const bool has_colon = colon_or_end != cursor.end && *colon_or_end == ':';
    if (has_colon) {
        define_extended_label(std::string_view(word, static_cast<std::size_t>(colon_or_end - word)));
        cursor.at = colon_or_end + 1;
        cursor.skip_white();
        if (cursor.exhausted() || is_comment_start(*cursor.at))
            return;
    }
    const char* const mnemonic_start = cursor.at;
    const char* const mnemonic_stop = cursor.find(mnemonic_start, mnemonic_end);
    cursor.at = mnemonic_stop == cursor.end ? cursor.end : mnemonic_stop + 1;
    cursor.skip_white();
    read_statement(std::string_view(mnemonic_start, static_cast<std::size_t>(mnemonic_stop - mnemonic_start)), cursor);
}

/// `path` as a message shows it: a control byte (a line feed, say, which
/// a file name may hold) written as an escape, so that a message stays on
/// its own line.
std::string shown_path(std::string_view path)
{
    std::string shown;
    shown.reserve(path.size());
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\n')
            shown += "\\n";
        else if (c == '\t')
            shown += "\\t";
        else if (c == '\r')
            shown += "\\r";
        else if (byte < 0x20 || byte == 0x7F)
            shown += {'\\', 'x', hex_byte_digits[byte][0], hex_byte_digits[byte][1]};
        else
            shown += c;
    }
    return shown;
}

/// The folder part of `path`, with its '/', or empty.
std::string folder_of(std::string_view path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash + 1));
}

/// Where `name` is found: beside the including file, then in each folder
/// of the search path. Ends the run listing where it looked.
std::string find_included(std::string_view name, std::string_view written)
{
    std::vector<std::string> tried;
    if (!name.empty() && name.front() == '/')
        tried.emplace_back(name);
    else {
        tried.push_back(folder_of(include_stack.back().path) + std::string(name));
        for (const std::string& dir : include_dirs)
            tried.push_back(dir + (dir.empty() || dir.back() == '/' ? "" : "/") + std::string(name));
    }
    std::string looked;
    for (const std::string& path : tried) {
        struct stat info {};
        if (::stat(path.c_str(), &info) == 0) {
            if (!S_ISREG(info.st_mode))
                fail_at(written, diagnostic_kind::include_not_regular, {line_number, shown_path(path)});
            return path;
        }
        if (!looked.empty())
            looked += ", ";
        looked += "'" + shown_path(path) + "'";
    }
    fail_at(written, diagnostic_kind::include_not_found, {line_number, shown_path(name), looked});
}

/// True while an error thrown from an included file has its chain of
/// includes in its message already, as it passes the outer levels.
bool chain_named = false;

/// The message of `error`, thrown in the innermost included file, with
/// the file and the chain of lines that included it.
std::string with_include_chain(const assembly_error& error)
{
    std::string text;
    for (std::size_t i = include_stack.size() - 1; i > 0; --i) {
        const std::string& from = include_stack[i - 1].path;
        text += "In file included from " + (from.empty() ? std::string("<source>") : shown_path(from)) + ":"
                + std::to_string(include_stack[i].included_on) + ":\n";
    }
    return text + shown_path(include_stack.back().path) + ": " + error.message();
}

void include_file(std::string_view name, std::string_view written)
{
    if (static_cast<int>(include_stack.size()) > max_include_depth)
        fail_at(written, diagnostic_kind::include_too_deep, {line_number, max_include_depth});
    const std::string path = find_included(name, written);
    char* resolved = ::realpath(path.c_str(), nullptr);
    std::string canonical = resolved != nullptr ? resolved : path;
    std::free(resolved);
    for (const include_frame& frame : include_stack)
        if (frame.canonical == canonical)
            fail_at(written, diagnostic_kind::include_cycle, {line_number, shown_path(path)});
    const std::string text = read_whole_file(path.c_str());
    const std::int64_t including_line = line_number;
    include_stack.push_back({path, canonical, including_line});
    line_number = 0;
    try {
        for_each_line_of(text, [&](std::string_view line) {
            ++line_number;
            include_stack.back().line = line;
            const std::uint32_t first = assemble_extended_line(line);
            if (observe_included != nullptr)
                observe_included(path, line_number, line, first, location_counter);
        });
    } catch (const assembly_error& error) {
        std::string message = chain_named ? error.message() : with_include_chain(error);
        // The headline names the file and line at fault too, since the
        // diagnostic stands on the line that included it.
        std::string headline = chain_named ? error.headline()
                                           : shown_path(path) + ":" + std::to_string(line_number) + ": " + error.headline();
        include_stack.pop_back();
        line_number = including_line;
        // The outermost level lets the next error be named afresh.
        chain_named = include_stack.size() > 1;
        throw assembly_error(error.kind(), message, headline, including_line);
    }
    include_stack.pop_back();
    line_number = including_line;
}

} // namespace

std::optional<include_place> current_include()
{
    if (include_stack.size() < 2)
        return std::nullopt;
    return include_place{include_stack.back().path, include_stack.back().line};
}

void start_extended_language(std::string source_path, std::vector<std::string> dirs, included_line_observer observer)
{
    reset_extended_encoding();
    include_dirs = std::move(dirs);
    include_stack.clear();
    include_stack.push_back({source_path, source_path});
    if (char* resolved = ::realpath(source_path.c_str(), nullptr)) {
        include_stack.back().canonical = resolved;
        std::free(resolved);
    }
    observe_included = observer;
    chain_named = false;
}

std::uint32_t assemble_extended_line(std::string_view line)
{
    statement_start = location_counter;
    read_line(line);
    note_words_written(statement_start);
    return statement_start;
}
