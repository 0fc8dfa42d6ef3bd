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
// the next multiple of eight columns counted in characters from the start
// of the source column (a UTF-8 continuation byte takes no column), and
// other control characters are shown as a space, so every row lines up;
// the line end is not shown, nor blanks at the end of a row.
//
// Rows are formed in place in pieces of a megabyte, which go into a file
// as each fills, or are gathered into a text in memory: one code forms the
// rows either way.
#include "output/listing.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <vector>

#include "common/hex.h"
#include "common/memory.h"
#include "common/state.h"
#include "common/text.h"
#include "common/lines.h"
#include "labels/labels.h"
#include "output/pieces.h"
#include "output/symbol_map.h"

namespace listing_detail {

bool enabled = false;
bool extended = false;

namespace {
std::vector<std::uint32_t> line_starts; // the address where each line starts

/// The extended language's lines: the words each wrote, and the lines of
/// included files, each after the line that included it.
struct word_span {
    std::uint32_t first;
    std::uint32_t end;
};
std::vector<word_span> line_words;
struct included_row {
    std::size_t after; // the index of the including line in line_starts
    std::string text;  // "file:line: " and the line's text
    word_span words;
    bool shows_address; // it holds a label or a statement
};
std::vector<included_row> included_rows;
} // namespace

void note(std::uint32_t address)
{
    line_starts.push_back(address);
}

} // namespace listing_detail

namespace {

using listing_detail::included_rows;
using listing_detail::line_starts;
using listing_detail::line_words;

constexpr std::size_t words_per_row = 3;
constexpr std::size_t words_width = words_per_row * 5 - 1;
constexpr std::size_t tab_width = 8;
constexpr std::size_t gap = 2;

std::size_t digits_of(std::int64_t number)
{
    std::size_t digits = 1;
    for (; number >= 10; number /= 10)
        ++digits;
    return digits;
}

/// Copies the bytes of `text` up to its first byte below 0x20 (a tab or
/// another control character) to `out`; returns how many. Source lines are
/// long and such bytes rare, so bytes are copied and tested many at a
/// time: sixteen where SSE2 is there (a byte is below 0x20 exactly where
/// min(x, 0x1F) == x), otherwise eight in a register ((x - 0x20...) & ~x &
/// 0x80... flags the lowest byte below 0x20 exactly). A block is stored
/// whole before it is tested, and the last one is read overlapping the one
/// before rather than byte by byte, so text.size() bytes are written at
/// most, the ones past the returned count for the caller to write over.
std::size_t copy_plain_bytes(char* out, std::string_view text)
{
    const char* const in = text.data();
    const std::size_t size = text.size();
    std::size_t i = 0;
#ifdef __SSE2__
    if (size >= 16) {
        const __m128i limit = _mm_set1_epi8(0x1F);
        auto copy_block = [&](std::size_t at) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at), bytes);
            return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, limit), bytes)));
        };
        for (; i + 16 <= size; i += 16)
            if (const unsigned found = copy_block(i))
                return i + static_cast<std::size_t>(__builtin_ctz(found));
        if (i == size)
            return size;
        const std::size_t last = size - 16;
        const unsigned found = copy_block(last) >> (i - last);
        return found != 0 ? i + static_cast<std::size_t>(__builtin_ctz(found)) : size;
    }
#endif
    if (size >= 8) {
        constexpr std::uint64_t spaces = 0x2020202020202020ull;
        constexpr std::uint64_t highs = 0x8080808080808080ull;
        auto copy_block = [&](std::size_t at) {
            std::uint64_t x;
            std::memcpy(&x, in + at, 8);
            std::memcpy(out + at, &x, 8);
            return (x - spaces) & ~x & highs;
        };
        for (; i + 8 <= size; i += 8)
            if (const std::uint64_t found = copy_block(i))
                return i + static_cast<std::size_t>(__builtin_ctzll(found)) / 8;
        if (i == size)
            return size;
        const std::size_t last = size - 8;
        const std::uint64_t found = copy_block(last) >> (8 * (i - last));
        return found != 0 ? i + static_cast<std::size_t>(__builtin_ctzll(found)) / 8 : size;
    }
    for (; i < size && static_cast<unsigned char>(in[i]) >= 0x20; ++i)
        out[i] = in[i];
    return i;
}

/// The line without the bytes at its end that would show as blanks: the
/// line end, and spaces, tabs and other control characters (every byte up
/// to 0x20), which a row does not show at its end.
std::string_view without_blanks_at_end(std::string_view line)
{
    while (!line.empty() && static_cast<unsigned char>(line.back()) <= 0x20)
        line.remove_suffix(1);
    return line;
}

/// True unless the line is blank or a comment line: a line the assembler
/// accepted holds a label or a statement otherwise.
bool holds_label_or_statement(std::string_view text)
{
    skip_spaces(text);
    return !text.empty() && !is_comment_start(text.front());
}

/// The end of a row once its blanks at the end are cut off.
char* trimmed_end(const char* row, char* end)
{
    while (end != row && end[-1] == ' ')
        --end;
    return end;
}

/// Source text is expanded this many bytes at a time, so that even a line
/// of many tabs fits in one piece (tab_width times as much).
constexpr std::size_t source_segment_bytes = piece_bytes / (2 * tab_width);

/// How many of the `size` bytes at `text` are UTF-8 continuation bytes
/// (0x80 to 0xBF): they add to the character before them and take no
/// column of their own.
std::size_t continuation_bytes(const char* text, std::size_t size)
{
    std::size_t count = 0;
    for (std::size_t i = 0; i < size; ++i)
        count += (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80;
    return count;
}

/// Writes `segment` at `out` with tabs expanded and control characters
/// shown as a space, `column` being the source column (in characters) where
/// it starts; returns the end of what was written, at most tab_width times
/// as long. Columns are counted only where a tab needs them, and at the end
/// into `column_after` when that is given.
char* put_segment(char* out, std::string_view segment, std::size_t column, std::size_t* column_after = nullptr)
{
    while (!segment.empty()) {
        const std::size_t plain = copy_plain_bytes(out, segment);
        if (plain == segment.size() && column_after == nullptr)
            return out + plain;
        column += plain - continuation_bytes(out, plain);
        out += plain;
        if (plain == segment.size())
            break;
        const std::size_t spaces = segment[plain] == '\t' ? tab_width - column % tab_width : 1;
        std::memset(out, ' ', spaces);
        out += spaces;
        column += spaces;
        segment.remove_prefix(plain + 1);
    }
    if (column_after != nullptr)
        *column_after = column;
    return out;
}

/// Writes `text` as put_segment does, a segment at a time, for a line too
/// long to be written in one piece; a byte more is left room for after it
/// (the line feed of its row).
void put_long_source(piece_buffer& out, std::string_view text)
{
    std::size_t column = 0;
    while (!text.empty()) {
        const std::string_view segment = text.substr(0, source_segment_bytes);
        text.remove_prefix(segment.size());
        char* const start = out.room(tab_width * segment.size() + 1);
        out.advance_to(put_segment(start, segment, column, &column));
    }
}

/// The widths of a listing's columns, which depend on the whole run.
struct listing_layout {
    std::size_t number_width;  // the last line number's digits, at least four
    std::size_t address_width; // 4, or 5 when a label stands at 10000
    std::size_t source_column; // where the source text starts
};

listing_layout layout_of_this_run()
{
    const std::size_t number_width =
        std::max<std::size_t>(4, digits_of(static_cast<std::int64_t>(line_starts.size())));
    const std::size_t address_width = location_counter == memory_words ? 5 : 4;
    return {number_width, address_width, number_width + gap + address_width + gap + words_width + gap};
}

/// Bytes copied at the start of every row: more than the columns before
/// the source text take (at most 19 + 2 + 5 + 2 + 14 + 2), so that a row
/// starts with one copy of a known size rather than a fill of a varying
/// one.
constexpr std::size_t row_start_bytes = 64;

/// The start of a row up to its source text: blanks, and the line number
/// right-aligned in its column. The number is counted up row by row in
/// the text, which costs a digit or two, where writing it anew would cost
/// a division for each of its digits.
class row_start {
public:
    explicit row_start(std::size_t number_width) : number_end_(number_width) { text_.fill(' '); }

    /// Shows the next line number (1 for the first).
    void count_line()
    {
        std::size_t i = number_end_ - 1;
        for (; text_[i] == '9'; --i)
            text_[i] = '0';
        text_[i] = text_[i] == ' ' ? '1' : static_cast<char>(text_[i] + 1);
    }

    /// Copies the row start to `row`, row_start_bytes of it.
    void put(char* row) const { std::memcpy(row, text_.data(), row_start_bytes); }

private:
    std::size_t number_end_;
    std::array<char, row_start_bytes> text_;
};

/// Puts the address and up to three of the words from `address` to `end`
/// into the row at `row`; returns the address after the last word put.
std::uint32_t put_words(char* row, const listing_layout& layout, std::uint32_t address, std::uint32_t end)
{
    char* at = row + layout.number_width + gap;
    put_address(at, address, layout.address_width);
    char* words = at + layout.address_width + gap;
    for (std::size_t w = 0; w < words_per_row && address < end; ++w, ++address)
        put_hex_word(words + 5 * w, memory_image[address]);
    return address;
}

/// The rows of one source line, whose number `numbered` shows and whose
/// words run from `start` to `end`: the first with the text, then the rest
/// of the words (la), three to a row. Returns the line's place, from row 0.
listed_line put_line_rows(piece_buffer& out, const listing_layout& layout, const row_start& numbered,
                          std::string_view line, std::uint32_t start, std::uint32_t end, bool shows_address)
{
    const std::string_view shown = without_blanks_at_end(line);
    const std::size_t columns = layout.source_column;
    // One room check for the whole row of a line shorter than a segment.
    const bool one_segment = shown.size() <= source_segment_bytes;
    char* row = out.room(row_start_bytes + tab_width * (one_segment ? shown.size() : 0) + 1);
    numbered.put(row);
    std::uint32_t address = start;
    if (shows_address)
        address = put_words(row, layout, address, end);
    char* row_end = row + columns;
    if (shown.empty()) {
        row_end = trimmed_end(row, row_end);
    } else if (one_segment) {
        row_end = put_segment(row_end, shown, 0);
    } else {
        out.advance_to(row_end);
        put_long_source(out, shown);
        row_end = out.room(1);
    }
    *row_end++ = '\n';
    out.advance_to(row_end);
    static const row_start blank(0); // rows of further words show no number
    std::uint32_t rows = 1;
    while (shows_address && address < end) {
        row = out.room(row_start_bytes + 1);
        blank.put(row);
        address = put_words(row, layout, address, end);
        row_end = trimmed_end(row, row + columns);
        *row_end++ = '\n';
        out.advance_to(row_end);
        ++rows;
    }
    return {shows_address ? start : no_address, end - start, 0, rows};
}

/// Every source line's rows, in order; with `lines`, each line's place,
/// its rows counted from `first_row`.
void put_rows(piece_buffer& out, std::string_view source, std::vector<listed_line>* lines = nullptr,
              std::uint32_t first_row = 0)
{
    const listing_layout layout = layout_of_this_run();
    const std::size_t line_count = line_starts.size();
    row_start numbered(layout.number_width);
    static const row_start unnumbered(0);
    std::size_t i = 0;
    std::uint32_t row = first_row;
    if (lines != nullptr)
        lines->reserve(lines->size() + line_count);
    auto included = included_rows.begin();
    for_each_line_of(source, [&](std::string_view line) {
        std::uint32_t start = line_starts[i];
        std::uint32_t end = i + 1 < line_count ? line_starts[i + 1] : location_counter;
        if (i < line_words.size()) {
            // A line that wrote no words shows where it started (.org moves on after it).
            const bool wrote = line_words[i].first != line_words[i].end;
            start = wrote ? line_words[i].first : start;
            end = wrote ? line_words[i].end : start;
        }
        numbered.count_line();
        listed_line place = put_line_rows(out, layout, numbered, line, start, end, holds_label_or_statement(line));
        place.row = row;
        // The rows of the lines it included count as its own.
        for (; included != included_rows.end() && included->after == i; ++included)
            place.rows += put_line_rows(out, layout, unnumbered, included->text, included->words.first,
                                        included->words.end, included->shows_address)
                              .rows;
        row += place.rows;
        if (lines != nullptr)
            lines->push_back(place);
        ++i;
    });
}

constexpr std::string_view symbols_heading = "\nSymbols:\n";

/// The header of a listing of the extended language; the base language's
/// listing has none.
constexpr std::string_view extended_heading = "Language: extended\n\n";

/// Puts the header; returns how many rows it took.
std::uint32_t put_heading(piece_buffer& out)
{
    if (!listing_detail::extended)
        return 0;
    out.append(extended_heading);
    return static_cast<std::uint32_t>(std::count(extended_heading.begin(), extended_heading.end(), '\n'));
}

} // namespace

void start_listing(bool enabled, bool extended)
{
    listing_detail::enabled = enabled;
    listing_detail::extended = extended;
    line_starts.clear();
    line_words.clear();
    included_rows.clear();
}

void end_listing()
{
    listing_detail::enabled = false;
    line_starts = {};
    line_words = {};
    included_rows = {};
}

void note_line_words(std::uint32_t first_word, std::uint32_t end)
{
    line_words.push_back({first_word, end});
}

void note_included_line(std::string_view file, std::int64_t line, std::string_view text, std::uint32_t first_word,
                        std::uint32_t end)
{
    std::string shown = std::string(file) + ":" + std::to_string(line) + ": ";
    shown += text;
    included_rows.push_back({line_starts.empty() ? 0 : line_starts.size() - 1, std::move(shown), {first_word, end},
                             holds_label_or_statement(text)});
}

std::size_t expected_listing_size(std::string_view source)
{
    const std::size_t extra_rows = location_counter / words_per_row;
    return extended_heading.size() + source.size() + (line_starts.size() + extra_rows) * (layout_of_this_run().source_column + 1)
           + symbols_heading.size() + expected_symbol_map_size();
}

std::string make_listing(std::string_view source, const std::string* symbol_map, std::vector<listed_line>* lines)
{
    // Room for every row and the symbol table, so that the text never
    // moves, unless tabs widen the source.
    std::string text = string_with_room(expected_listing_size(source));
    const content_sink sink = appending_to(text);
    piece_buffer out(sink);
    const std::uint32_t heading_rows = put_heading(out);
    put_rows(out, source, lines, heading_rows);
    out.append(symbols_heading);
    if (symbol_map != nullptr)
        out.append(*symbol_map);
    else
        put_symbols(out);
    out.hand_over();
    return text;
}

void write_listing(std::string_view source, const content_sink& sink)
{
    piece_buffer out(sink);
    put_heading(out);
    put_rows(out, source);
    out.append(symbols_heading);
    put_symbols(out);
    out.hand_over();
}
