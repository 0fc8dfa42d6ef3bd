// The scanner: the classes of each byte and the cursor over one line.
//
// Every line is read in one pass in which each byte's classes come from
// one table, and a byte after the text stops every scan, so that no scan
// also counts bytes: the line feed that ends a line read from a source,
// or the NUL after a copy of a line that has none. Every line with a
// statement takes this path, so it is kept to a few instructions a byte.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "common/text.h"
#include "encode/encode.h"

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
    comment_class = 1 << 9, // what may open a comment: is_comment_start
};
constexpr std::uint16_t white_classes = word_break | other_white;

inline constexpr std::array<std::uint16_t, 256> byte_classes = [] {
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
    for (int c = 0; c < 256; ++c)
        if (is_comment_start(static_cast<char>(c)))
            add(static_cast<char>(c), comment_class);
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

inline std::uint16_t classes_of(char c)
{
    return byte_classes[static_cast<unsigned char>(c)];
}

/// Where a mnemonic, and the first word of a line, ends: " \t\n\r".
inline constexpr std::uint16_t mnemonic_end = word_break;

/// The rest of the line: from `at` to `end`, where a NUL or a line feed
/// stands.
struct line_cursor {
    const char* at;
    const char* end;

    bool exhausted() const { return at == end; }

    [[gnu::always_inline]] void skip_white()
    {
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
    /// other than white space, is left to find. On a source of 4M label
    /// lines this takes 288 instructions a line against 308 with find
    /// alone; the wall time shows no difference (342 ms against 344).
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
    /// at its first space; no text when nothing is left of it. Its
    /// register is known when it is a register name of three bytes, found
    /// as it is read. Always inline: a call per operand, with its result
    /// passed through memory, costs more than the scan.
    [[gnu::always_inline]] operand next_operand(std::uint16_t stop)
    {
        skip_white();
        const char* start = at;
        // Most operands are a register name of three bytes ("$t0") right
        // before the byte that ends them: looked up at once, with no scan,
        // and not looked up again by the encoder. A name's bytes are no
        // delimiter, so it is the whole operand. On bench's program shape:
        // 574 instructions a line against 638 without, and with the first
        // word's and the indentation's eight-byte steps 12.9 ms against
        // 14.9 ms.
        if (end - start >= 3 && (start + 3 == end || (classes_of(start[3]) & stop))) {
            const int number = register_index.find({start, 3});
            if (number >= 0) {
                at = start + 3 == end ? end : start + 4;
                return {std::string_view(start, 3), static_cast<std::uint8_t>(number)};
            }
        }
        const char* kept = find(start, stop | space_class);
        // A space that does not end the token only ends what is kept of it.
        const char* token_end = kept == end || (classes_of(*kept) & stop) ? kept : find(kept, stop);
        at = token_end == end ? end : token_end + 1;
        if (kept == start)
            return {};
        return {std::string_view(start, static_cast<std::size_t>(kept - start)), std::nullopt};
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

