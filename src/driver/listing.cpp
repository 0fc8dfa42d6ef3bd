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
#include "labels/labels.h"

namespace listing_detail {

bool enabled = false;

namespace {

struct listed_line {
    std::string_view text;
    std::uint32_t address;
};
std::vector<listed_line> listed_lines;

} // namespace

void note(std::string_view text, std::uint32_t address)
{
    listed_lines.push_back({text, address});
}

} // namespace listing_detail

namespace {

using listing_detail::listed_lines;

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

/// Appends the source text of a line, without its line end, with tabs
/// expanded and control characters shown as a space.
void append_source(std::string& row, std::string_view text)
{
    if (!text.empty() && text.back() == '\n')
        text.remove_suffix(1);
    if (!text.empty() && text.back() == '\r')
        text.remove_suffix(1);
    std::size_t column = 0;
    while (!text.empty()) {
        const std::size_t plain = first_control_byte(text);
        row.append(text.data(), plain);
        column += plain;
        if (plain == text.size())
            break;
        const std::size_t spaces = text[plain] == '\t' ? tab_width - column % tab_width : 1;
        row.append(spaces, ' ');
        column += spaces;
        text.remove_prefix(plain + 1);
    }
}

bool holds_label_or_statement(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    return i < text.size() && text[i] != ';' && text[i] != '!' && text[i] != '#';
}

void trim_row_end(std::string& text)
{
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
}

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
    listed_lines.clear();
}

void end_listing()
{
    listing_detail::enabled = false;
    listed_lines = {};
}

std::string make_listing()
{
    const std::size_t number_width = std::max<std::size_t>(4, digits_of(static_cast<std::int64_t>(listed_lines.size())));
    const std::size_t address_width = location_counter == memory_words ? 5 : 4;
    const std::size_t source_column = number_width + gap + address_width + gap + words_width + gap;

    std::size_t estimate = 0;
    for (const auto& line : listed_lines)
        estimate += source_column + line.text.size() + 1;
    std::string text;
    text.reserve(estimate + static_cast<std::size_t>(location_counter / words_per_row) * (source_column + 1));

    for (std::size_t i = 0; i < listed_lines.size(); ++i) {
        const listing_detail::listed_line& line = listed_lines[i];
        const std::uint32_t end = i + 1 < listed_lines.size() ? listed_lines[i + 1].address : location_counter;
        const std::size_t row_start = text.size();
        text.append(source_column, ' ');
        char* row = text.data() + row_start;
        put_number(row, number_width, static_cast<std::int64_t>(i + 1));
        const bool shows_address = holds_label_or_statement(line.text);
        std::uint32_t address = line.address;
        auto put_words = [&](char* at) {
            put_address(at + number_width + gap, address, address_width);
            char* words = at + number_width + gap + address_width + gap;
            for (std::size_t w = 0; w < words_per_row && address < end; ++w, ++address)
                put_hex_word(words + 5 * w, memory_image[address]);
        };
        if (shows_address)
            put_words(row);
        append_source(text, line.text);
        trim_row_end(text);
        text += '\n';
        // The rest of the line's words (la), three to a row.
        while (shows_address && address < end) {
            const std::size_t next = text.size();
            text.append(source_column, ' ');
            put_words(text.data() + next);
            trim_row_end(text);
            text += '\n';
        }
    }
    text += "\nSymbols:\n";
    append_symbols(text);
    return text;
}

std::string make_symbol_map()
{
    std::string text;
    append_symbols(text);
    return text;
}
