/*
 * Turns finished diagnostics into text: compiler-style output with an echoed line and a marker
 * under it, the closing count of errors and warnings, or a JSON array. Each renderer builds and
 * returns a string and keeps no state between calls. Diagnostics carry byte columns counted from
 * 1, while the echo and the marker are laid out in terminal cells counted from 0. Tab expansion
 * and column lookup walk the line through the same stepping function, so the caret lines up with
 * the echoed text. The UTF-8 check behind that walk also decides which bytes JSON output may copy
 * as they are.
 */
#include "diagnose/diagnostics.h"

#include <algorithm>
#include <array>

namespace {

// GCC's colours: the locus bold, each severity its own, the caret and the
// marked text in the severity's colour.
constexpr std::string_view color_end = "\33[m\33[K";
constexpr std::string_view locus_color = "\33[01m\33[K";

// A note leaves the switch and takes the return at the end, as would a value outside the enum, so
// there is a colour on every path.
std::string_view severity_color(diagnostic_severity severity)
{
    switch (severity) {
    case diagnostic_severity::error:
        return "\33[01;31m\33[K";
    case diagnostic_severity::warning:
        return "\33[01;35m\33[K";
    case diagnostic_severity::note:
        break;
    }
    return "\33[01;36m\33[K";
}

std::string_view severity_name(diagnostic_severity severity)
{
    switch (severity) {
    case diagnostic_severity::error:
        return "error";
    case diagnostic_severity::warning:
        return "warning";
    case diagnostic_severity::note:
        break;
    }
    return "note";
}

constexpr std::size_t tab_width = 8;

/// The line without its line end.
std::string_view without_line_end(std::string_view line)
{
    // Loops because a line may end in two such bytes, as "\r\n" does.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.remove_suffix(1);
    return line;
}

void append_locus(std::string& out, const std::string& file, std::int64_t line, std::int64_t column, bool color)
{
    if (color)
        out += locus_color;
    out += file;
    out += ':';
    if (line > 0) {
        out += std::to_string(line);
        out += ':';
        if (column > 0) {
            out += std::to_string(column);
            out += ':';
        }
    }
    if (color)
        out += color_end;
    out += ' ';
}

void append_heading(std::string& out, const std::string& file, std::int64_t line, std::int64_t column,
                    diagnostic_severity severity, std::string_view message, bool color)
{
    append_locus(out, file, line, column, color);
    if (color)
        out += severity_color(severity);
    out += severity_name(severity);
    out += ": ";
    if (color)
        out += color_end;
    out += message;
    out += '\n';
}

/// Bytes of the UTF-8 sequence that starts `text` at `i`, or 0 when none
/// valid starts there.
std::size_t utf8_sequence(std::string_view text, std::size_t i)
{
    // Plain char may be signed, and then a byte such as 0xC3 would be negative and miss every
    // range below.
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char first = byte(i);
    std::size_t length;
    std::uint32_t low;
    // Lead bytes start at 0xC2 because 0x80 to 0xBF only continue a sequence and 0xC0 and 0xC1
    // could only start overlong forms. ASCII bytes also end in the 0 below, so callers must treat
    // them as single bytes themselves.
    if (first >= 0xC2 && first <= 0xDF) {
        length = 2;
        low = 0x80;
    } else if (first >= 0xE0 && first <= 0xEF) {
        length = 3;
        low = 0x800;
    } else if (first >= 0xF0 && first <= 0xF4) {
        length = 4;
        low = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size())
        return 0;
    // The shift keeps just the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for lengths 2, 3
    // and 4. The bytes C3 A9 give 3, then 3 << 6 | 0x29, which is 0xE9.
    std::uint32_t code = first & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (byte(i + k) & 0x3F);
    }
    // The shape of the bytes is not enough: E0 80 80 is well formed but decodes to 0, below the
    // 0x800 that three bytes must reach. Surrogates and values past 0x10FFFF are turned down too.
    if (code < low || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

/// The code point of the valid UTF-8 sequence of `length` bytes at `i`.
std::uint32_t code_point(std::string_view text, std::size_t i, std::size_t length)
{
    std::uint32_t code = static_cast<unsigned char>(text[i]) & (0x7F >> length);
    // For one byte the mask is 0x3F, which would cut bit 6 and turn 'A' (0x41) into 1, so that
    // byte is returned unmasked.
    if (length == 1)
        return static_cast<unsigned char>(text[i]);
    for (std::size_t k = 1; k < length; ++k)
        code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    return code;
}

/// The cells a terminal gives a character: none for a combining mark, two
/// for East Asian wide and full-width characters and emoji, else one.
std::size_t cells_of(std::uint32_t code)
{
    struct range {
        std::uint32_t first, last;
    };
    static constexpr range combining[] = {{0x0300, 0x036F}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF}, {0x200B, 0x200F},
                                          {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}};
    static constexpr range wide[] = {
        {0x1100, 0x115F},   {0x231A, 0x231B},   {0x23E9, 0x23EC},   {0x23F0, 0x23F0},   {0x23F3, 0x23F3},
        {0x25FD, 0x25FE},   {0x2614, 0x2615},   {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},
        {0x26A1, 0x26A1},   {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
        {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F5},   {0x26FA, 0x26FD},   {0x2705, 0x2705},
        {0x270A, 0x270B},   {0x2728, 0x2728},   {0x274C, 0x274C},   {0x2753, 0x2755},   {0x2757, 0x2757},
        {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},   {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},
        {0x2E80, 0x303E},   {0x3041, 0x33FF},   {0x3400, 0x4DBF},   {0x4E00, 0x9FFF},   {0xA000, 0xA4CF},
        {0xA960, 0xA97F},   {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
        {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E},
        {0x1F191, 0x1F19A}, {0x1F200, 0x1F251}, {0x1F300, 0x1F64F}, {0x1F680, 0x1F6FF}, {0x1F7E0, 0x1F7EB},
        {0x1F90C, 0x1F9FF}, {0x1FA70, 0x1FAFF}, {0x20000, 0x3FFFD}};
    // Both tables are searched from end to end, so new ranges need no particular place. A code
    // found here returns before the wide table is looked at.
    for (const range& r : combining)
        if (code >= r.first && code <= r.last)
            return 0;
    for (const range& r : wide)
        if (code >= r.first && code <= r.last)
            return 2;
    return 1;
}

/// Passes the character at `i` of `line`, adding its cells to `column`
/// (a tab to the next multiple of eight, a byte that is no UTF-8 one
/// counting one); gives where the next starts.
std::size_t step_cells(std::string_view line, std::size_t i, std::size_t& column)
{
    if (line[i] == '\t') {
        // A tab moves on by at least one cell: column 3 goes to 8, and column 8 goes to 16.
        column = (column / tab_width + 1) * tab_width;
        return i + 1;
    }
    const std::size_t length = utf8_sequence(line, i);
    // ASCII and broken bytes both land here and count one cell. Passing a single byte lets a valid
    // sequence right after a broken one still be recognised, and keeps the callers' loops moving.
    if (length == 0) {
        ++column;
        return i + 1;
    }
    column += cells_of(code_point(line, i, length));
    return i + length;
}

} // namespace

bool use_color(color_mode mode, bool stderr_is_terminal, const char* no_color)
{
    // The two explicit modes return before the terminal and NO_COLOR are looked at, so "always"
    // colours output even when it goes to a pipe.
    switch (mode) {
    case color_mode::always:
        return true;
    case color_mode::never:
        return false;
    case color_mode::automatic:
        break;
    }
    // NO_COLOR counts when it is set to anything but the empty text.
    return stderr_is_terminal && (no_color == nullptr || *no_color == '\0');
}

std::string expand_tabs(std::string_view line)
{
    line = without_line_end(line);
    std::string out;
    out.reserve(line.size());
    std::size_t column = 0;
    for (std::size_t i = 0; i < line.size();) {
        // The cells a tab takes depend on where it stands, so they are read off as the growth of
        // column: in "ab\tc" it goes from 2 to 8 and six blanks are written.
        const std::size_t before = column;
        const std::size_t next = step_cells(line, i, column);
        if (line[i] == '\t')
            out.append(column - before, ' ');
        else
            out.append(line, i, next - i);
        i = next;
    }
    return out;
}

std::size_t display_column(std::string_view line, std::size_t offset)
{
    std::size_t column = 0;
    std::size_t i = 0;
    // Characters are passed whole, so an offset inside a multi-byte character gives the column
    // after it. Bytes past the end count one cell each, which lets a mark stand behind the text:
    // for a line of five ASCII bytes, offset 7 gives column 7.
    while (i < offset && i < line.size())
        i = step_cells(line, i, column);
    return column + (offset > line.size() ? offset - line.size() : 0);
}

std::string render_gnu(const diagnostic& d, bool color)
{
    std::string out;
    append_heading(out, d.file, d.line, d.column, d.severity, d.message, color);
    if (d.has_source_line && d.line > 0) {
        const std::string_view text = without_line_end(d.source_line);
        const std::string number = std::to_string(d.line);
        const std::size_t width = std::max<std::size_t>(number.size(), 5);
        out.append(width - number.size(), ' ');
        out += number;
        out += " | ";
        const std::string expanded = expand_tabs(text);
        std::size_t mark_start = 0, mark_end = 0;
        if (d.column > 0) {
            const auto first = static_cast<std::size_t>(d.column - 1);
            // An end_column that is unset or not past the column counts as one byte. Column 5 with
            // end_column 8 gives the offsets 4 and 7, which in plain ASCII is drawn as "^~~".
            const auto last = static_cast<std::size_t>(std::max(d.end_column, d.column + 1) - 1);
            mark_start = display_column(text, first);
            // At least one cell is marked even where the bytes take none, as a combining mark
            // does. The unsigned count of '~' below is mark_end - mark_start - 1 and would wrap
            // around without this.
            mark_end = std::max(display_column(text, last), mark_start + 1);
        }
        if (color && d.column > 0 && mark_start < expanded.size()) {
            const std::size_t end = std::min(mark_end, expanded.size());
            out.append(expanded, 0, mark_start);
            out += severity_color(d.severity);
            out.append(expanded, mark_start, end - mark_start);
            out += color_end;
            out.append(expanded, end);
        } else {
            out += expanded;
        }
        out += '\n';
        if (d.column > 0) {
            out.append(width, ' ');
            out += " | ";
            out.append(mark_start, ' ');
            if (color)
                out += severity_color(d.severity);
            out += '^';
            out.append(mark_end - mark_start - 1, '~');
            if (color)
                out += color_end;
            out += '\n';
        }
    }
    // A note with its own line uses its own column, even 0, since the diagnostic's column would
    // point into another line. Without a line it takes the diagnostic's line, and its column too
    // where the note's is 0.
    for (const diagnostic_note& note : d.notes)
        append_heading(out, d.file, note.line > 0 ? note.line : d.line,
                       note.line > 0 ? note.column : (note.column > 0 ? note.column : d.column), diagnostic_severity::note,
                       note.message, color);
    return out;
}

std::string render_summary(std::int64_t errors, std::int64_t warnings, bool limit_reached)
{
    auto counted = [](std::int64_t n, std::string_view what) {
        return std::to_string(n) + " " + std::string(what) + (n == 1 ? "" : "s");
    };
    std::string out;
    // The error count doubles as the limit in this text. One error with the limit reached gives
    // "stopping after 1 error" and then "1 error generated."
    if (limit_reached)
        out += "stopping after " + counted(errors, "error") + "\n";
    if (errors > 0 && warnings > 0)
        out += counted(errors, "error") + " and " + counted(warnings, "warning") + " generated.\n";
    else if (errors > 0 || warnings > 0)
        out += counted(errors > 0 ? errors : warnings, errors > 0 ? "error" : "warning") + " generated.\n";
    return out;
}

std::string json_escape(std::string_view text)
{
    static constexpr char hex_digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(text.size() + 2);
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c < 0x20 || c == 0x7F) {
            out += "\\u00";
            out += hex_digits[c >> 4];
            out += hex_digits[c & 0xF];
        } else if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (std::size_t length = utf8_sequence(text, i)) {
            out.append(text, i, length);
            i += length;
            // The index already stands past the sequence, so the shared ++i below must be skipped
            // or the next byte would be lost.
            continue;
        } else {
            out += "\\ufffd";
        }
        ++i;
    }
    return out;
}

std::string render_json(const std::vector<diagnostic>& all)
{
    std::string out = "[";
    for (std::size_t i = 0; i < all.size(); ++i) {
        const diagnostic& d = all[i];
        // The separator goes before an element, not after it, so no comma trails the last one. An
        // empty list comes out as "[]".
        out += i == 0 ? "\n  {" : ",\n  {";
        out += "\"file\": \"" + json_escape(d.file) + "\"";
        out += ", \"line\": " + std::to_string(d.line);
        out += ", \"column\": " + std::to_string(d.column);
        out += ", \"end_column\": " + std::to_string(d.end_column);
        out += ", \"severity\": \"" + std::string(severity_name(d.severity)) + "\"";
        out += ", \"code\": \"" + json_escape(code_of(d.kind)) + "\"";
        out += ", \"message\": \"" + json_escape(d.message) + "\"";
        out += ", \"notes\": [";
        for (std::size_t k = 0; k < d.notes.size(); ++k) {
            const diagnostic_note& note = d.notes[k];
            out += k == 0 ? "" : ", ";
            out += "{\"line\": " + std::to_string(note.line > 0 ? note.line : d.line);
            // The same fallback as in render_gnu, so both formats place a note alike.
            out += ", \"column\": "
                   + std::to_string(note.line > 0 ? note.column : (note.column > 0 ? note.column : d.column));
            out += ", \"message\": \"" + json_escape(note.message) + "\"}";
        }
        out += "], \"fixes\": [";
        for (std::size_t k = 0; k < d.fixes.size(); ++k) {
            const diagnostic_fix& fix = d.fixes[k];
            out += k == 0 ? "" : ", ";
            out += "{\"column\": " + std::to_string(fix.column);
            out += ", \"end_column\": " + std::to_string(fix.end_column);
            out += ", \"replacement\": \"" + json_escape(fix.replacement) + "\"";
            out += ", \"title\": \"" + json_escape(fix.title) + "\"}";
        }
        out += "]}";
    }
    out += all.empty() ? "]\n" : "\n]\n";
    return out;
}
