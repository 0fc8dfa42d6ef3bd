// Listing rows, for example (line 2 is an la of six words):
//
//      1                        ; a comment
//      2  0000  5C00 4603 0663  la $a0, table
//             0003  0663 0663 4660
//
// The line number column is as wide as the last line number needs (at least
// four digits), so the columns stay aligned in a source of any length; the
// addresses take a fifth digit only when a label stands after a full
// memory (address 10000). A line that is blank or only a comment shows no
// address; a line with a label or a statement shows the address where it
// starts, and its words three to a row. Tabs in the source are expanded to
// the next multiple of eight columns counted from the start of the source
// column, and other control characters are shown as a space, so every row
// lines up; the line end is not shown, nor blanks at the end of a row.
#include "driver/listing.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "common/hex.h"
#include "common/state.h"
#include "common/text.h"
#include "driver/large_buffer.h"
#include "driver/lines.h"
#include "labels/labels.h"

namespace listing_detail {

bool enabled = false;

namespace {
std::vector<std::uint32_t> line_starts; // the address where each line starts
} // namespace

void note(std::uint32_t address)
{
    line_starts.push_back(address);
}

} // namespace listing_detail

namespace {

using listing_detail::line_starts;

constexpr std::size_t words_per_row = 3;
constexpr std::size_t words_width = words_per_row * 5 - 1;
constexpr std::size_t tab_width = 8;
constexpr std::size_t gap = 2;

/// Writes `address` in hex with `digits` digits (4, or 5 for 10000, the
/// address of a label after a full memory) at `out`.
void put_address(char* out, std::uint32_t address, std::size_t digits)
{
    if (digits == 5)
        *out++ = address > 0xFFFF ? '1' : '0';
    put_hex_word(out, static_cast<std::uint16_t>(address));
}

std::size_t address_digits(std::uint32_t address)
{
    return address > 0xFFFF ? 5 : 4;
}

/// Right-aligns `number` in the `width` characters at `out`.
void put_number(char* out, std::size_t width, std::int64_t number)
{
    std::size_t i = width;
    do {
        out[--i] = static_cast<char>('0' + number % 10);
        number /= 10;
    } while (number != 0 && i != 0);
}

std::size_t digits_of(std::int64_t number)
{
    std::size_t digits = 1;
    for (; number >= 10; number /= 10)
        ++digits;
    return digits;
}

/// Position of the first byte below 0x20 (a tab or another control
/// character) in `text`, or text.size(). Source lines are long and such
/// bytes rare, so eight bytes are tested at a time: (x - 0x20...) & ~x &
/// 0x80... flags the lowest byte below 0x20 exactly.
std::size_t first_control_byte(std::string_view text)
{
    constexpr std::uint64_t spaces = 0x2020202020202020ull;
    constexpr std::uint64_t highs = 0x8080808080808080ull;
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t x;
        std::memcpy(&x, text.data() + i, 8);
        const std::uint64_t found = (x - spaces) & ~x & highs;
        if (found != 0)
            return i + static_cast<std::size_t>(__builtin_ctzll(found)) / 8;
    }
    while (i < text.size() && static_cast<unsigned char>(text[i]) >= 0x20)
        ++i;
    return i;
}

/// The text of a line without its line end (a line feed, or a carriage
/// return and a line feed).
std::string_view without_line_end(std::string_view text)
{
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    return text;
}

/// Writes `text` at `out` with tabs expanded and control characters shown
/// as a space; returns the end of what was written, at most
/// tab_width * text.size() bytes.
char* put_source(char* out, std::string_view text)
{
    char* const start = out;
    while (!text.empty()) {
        const std::size_t plain = first_control_byte(text);
        std::memcpy(out, text.data(), plain);
        out += plain;
        if (plain == text.size())
            break;
        const std::size_t spaces =
            text[plain] == '\t' ? tab_width - static_cast<std::size_t>(out - start) % tab_width : 1;
        std::memset(out, ' ', spaces);
        out += spaces;
        text.remove_prefix(plain + 1);
    }
    return out;
}

/// True unless the line is blank or a comment line: a line the assembler
/// accepted holds a label or a statement otherwise.
bool holds_label_or_statement(std::string_view text)
{
    skip_spaces(text);
    return !text.empty() && text.front() != ';' && text.front() != '!' && text.front() != '#';
}

/// The end of a row once its blanks at the end are cut off.
char* trimmed_end(const char* row, char* end)
{
    while (end != row && end[-1] == ' ')
        --end;
    return end;
}

/// Bytes of a symbol line besides the name: address, space, line feed.
constexpr std::size_t symbol_line_extra = 7;

// Labels are defined at the location counter, which never goes back, so
// the order of definition is already the order of address.
void append_symbols(std::string& text)
{
    for_each_label([&](std::string_view name, std::uint32_t address) {
        char digits[5];
        put_address(digits, address, address_digits(address));
        text.append(digits, address_digits(address));
        text += ' ';
        text += name;
        text += '\n';
    });
}

} // namespace

void start_listing(bool enabled)
{
    listing_detail::enabled = enabled;
    line_starts.clear();
}

void end_listing()
{
    listing_detail::enabled = false;
    line_starts = {};
}

std::string make_listing(std::string_view source, const std::string* symbol_map)
{
    const std::size_t line_count = line_starts.size();
    const std::size_t number_width = std::max<std::size_t>(4, digits_of(static_cast<std::int64_t>(line_count)));
    const std::size_t address_width = location_counter == memory_words ? 5 : 4;
    const std::size_t source_column = number_width + gap + address_width + gap + words_width + gap;

    // Rows are written straight into the text, which is kept as long as
    // its room: a row is formed in place, with no append per field. The
    // room is enough for every row and the symbol table unless tabs widen
    // the text; then it grows.
    const std::size_t extra_rows = location_counter / words_per_row;
    const std::size_t symbol_room = room_for_labels(symbol_line_extra) + 16;
    std::string text = string_with_room(source.size() + (line_count + extra_rows) * (source_column + 1) + symbol_room);
    text.resize(text.capacity());
    std::size_t used = 0;
    auto row_with_room = [&](std::size_t bytes) {
        if (text.size() - used < bytes)
            text.resize(std::max(2 * text.size(), used + bytes));
        return text.data() + used;
    };

    std::size_t i = 0;
    for_each_line_of(source, [&](std::string_view line) {
        const std::uint32_t start = line_starts[i];
        const std::uint32_t end = i + 1 < line_count ? line_starts[i + 1] : location_counter;
        ++i;
        const std::string_view shown = without_line_end(line);
        char* row = row_with_room(source_column + tab_width * shown.size() + 1);
        std::memset(row, ' ', source_column);
        put_number(row, number_width, static_cast<std::int64_t>(i));
        const bool shows_address = holds_label_or_statement(line);
        std::uint32_t address = start;
        auto put_words = [&](char* at) {
            at += number_width + gap;
            put_address(at, address, address_width);
            char* words = at + address_width + gap;
            for (std::size_t w = 0; w < words_per_row && address < end; ++w, ++address)
                put_hex_word(words + 5 * w, memory_image[address]);
        };
        if (shows_address)
            put_words(row);
        char* row_end = trimmed_end(row, put_source(row + source_column, shown));
        *row_end++ = '\n';
        used = static_cast<std::size_t>(row_end - text.data());
        // The rest of the line's words (la), three to a row.
        while (shows_address && address < end) {
            row = row_with_room(source_column + 1);
            std::memset(row, ' ', source_column);
            put_words(row);
            row_end = trimmed_end(row, row + source_column);
            *row_end++ = '\n';
            used = static_cast<std::size_t>(row_end - text.data());
        }
    });
    text.resize(used);
    text += "\nSymbols:\n";
    if (symbol_map != nullptr)
        text += *symbol_map;
    else
        append_symbols(text);
    return text;
}

std::string make_symbol_map()
{
    std::string text = string_with_room(room_for_labels(symbol_line_extra));
    append_symbols(text);
    return text;
}
