// Text helpers that every layer uses: white space, the bytes that start a
// comment or a number, comparing short texts, and matching of short fixed
// names ignoring letter case.
//
// Texts are views; nothing here copies or writes.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

/// True for the six white-space characters of the POSIX locale: space, tab,
/// newline, vertical tab, form feed and carriage return. Never for bytes
/// 128-255.
constexpr bool is_white_space(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

/// Moves `cursor` past any leading white space.
inline void skip_spaces(std::string_view& cursor)
{
    // Most lines and operands start at once.
    if (!cursor.empty() && !is_white_space(cursor.front()))
        return;
    std::size_t n = 0;
    // Indentation is mostly a run of spaces: pass eight at a time. On
    // indented lines (bench's program shape) that is 574 instructions a
    // line against 621 a byte at a time.
    constexpr std::uint64_t eight_spaces = 0x2020202020202020ull;
    for (std::uint64_t word; n + 8 <= cursor.size(); n += 8) {
        std::memcpy(&word, cursor.data() + n, 8);
        if (word != eight_spaces)
            break;
    }
    while (n < cursor.size() && is_white_space(cursor[n]))
        ++n;
    cursor.remove_prefix(n);
}

/// True for the bytes that open a comment: ';', '!' and '#'. They are all
/// below 64, so one bit test stands for three comparisons, on every line.
constexpr bool is_comment_start(char c)
{
    constexpr std::uint64_t comment_starts = 1ull << ';' | 1ull << '!' | 1ull << '#';
    const auto byte = static_cast<unsigned char>(c);
    return byte < 64 && ((comment_starts >> byte) & 1) != 0;
}

/// True for the bytes that make an operand read as a number rather than a
/// label: a digit or a sign.
constexpr bool starts_like_number(char c)
{
    return (c >= '0' && c <= '9') || c == '-' || c == '+';
}

/// a == b but for the letter case of A-Z, as mnemonics, directives and
/// register names are compared.
constexpr bool same_ignoring_case(std::string_view a, std::string_view b)
{
    auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (fold(a[i]) != fold(b[i]))
            return false;
    return true;
}

/// a == b. Names are mostly short: up to 16 bytes they are compared with
/// two loads from each that may overlap, not by a library call.
inline bool same_text(std::string_view a, std::string_view b)
{
    const std::size_t size = a.size();
    if (size != b.size())
        return false;
    auto differ = [&](auto word, std::size_t at) {
        decltype(word) x, y;
        std::memcpy(&x, a.data() + at, sizeof x);
        std::memcpy(&y, b.data() + at, sizeof y);
        return x != y;
    };
    if (size >= 8 && size <= 16)
        return !differ(std::uint64_t{}, 0) && !differ(std::uint64_t{}, size - 8);
    if (size >= 4 && size < 8)
        return !differ(std::uint32_t{}, 0) && !differ(std::uint32_t{}, size - 4);
    if (size < 4) {
        for (std::size_t i = 0; i < size; ++i)
            if (a[i] != b[i])
                return false;
        return true;
    }
    return std::memcmp(a.data(), b.data(), size) == 0;
}

/// The bytes of a text of 1 to 7 bytes packed into one integer, the first
/// in the lowest byte, with the length in the top byte; 0 for any other
/// text. Two loads that may overlap, so that no byte past the text is read
/// and no loop runs: a key is made for every mnemonic and register of
/// every line. Always inline, as name_index::find is: called from more
/// places, it was made a call of its own that tests the size at run time
/// (bench/instructions: 2 to 6 % more on the program shape).
[[gnu::always_inline]] constexpr std::uint64_t packed_key(std::string_view text)
{
    const std::size_t size = text.size();
    if (size == 0 || size > 7)
        return 0;
    auto at = [&](std::size_t i) { return std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * i); };
    std::uint64_t bytes = 0;
    if (std::is_constant_evaluated()) {
        for (std::size_t i = 0; i < size; ++i)
            bytes |= at(i);
    } else if (size >= 4) {
        std::uint32_t low, high;
        std::memcpy(&low, text.data(), 4);
        std::memcpy(&high, text.data() + size - 4, 4);
        bytes = low | std::uint64_t{high} << (8 * (size - 4));
    } else if (size >= 2) {
        // 2 or 3 bytes: the first two, and the last (which may be the second).
        std::uint16_t first_two;
        std::memcpy(&first_two, text.data(), 2);
        bytes = first_two | at(size - 1);
    } else {
        bytes = at(0);
    }
    return std::uint64_t{size} << 56 | bytes;
}

/// A fixed set of short names (1 to 7 bytes, in lower case, distinct),
/// looked up ignoring letter case by a perfect hash: one multiply and one
/// comparison, with no loop or branch chain for the predictor to miss on,
/// which matters when every line looks up a mnemonic and registers.
///
/// Nothing is folded: a text and a name that agree apart from letter case
/// differ only in bit 5 of letters, so the hash is taken of the packed
/// bytes with bit 5 set in each, and a slot then matches when the text's
/// bytes differ from its name's at most in bit 5 of the name's letters.
/// The multiplier is searched for when the table is built, at compile
/// time.
template <std::size_t N>
class name_index {
public:
    static constexpr int bits = N <= 8 ? 5 : 6;
    static constexpr std::size_t slots = std::size_t{1} << bits;

    constexpr explicit name_index(const std::array<std::string_view, N>& names)
    {
        for (std::uint64_t candidate = 0x9E3779B97F4A7C15ull;; candidate = candidate * 6364136223846793005ull + 1) {
            multiplier_ = candidate | 1;
            if (fill(names))
                return;
        }
    }

    /// The position of `text` among the names, apart from letter case
    /// (only A-Z fold), or -1. Always inline, so that a caller that knows
    /// the text's size has the key made for that size alone.
    [[gnu::always_inline]] constexpr int find(std::string_view text) const
    {
        const std::uint64_t key = packed_key(text);
        const slot& s = slots_[position(key)];
        return key != 0 && ((key ^ s.key) & ~s.letter_bits) == 0 ? s.index : -1;
    }

private:
    /// Bit 5 of every byte but the length.
    static constexpr std::uint64_t bit_5_of_bytes = 0x0020202020202020ull;

    struct slot {
        std::uint64_t key = 0;         // packed_key of the name
        std::uint64_t letter_bits = 0; // bit 5 of each byte that is a letter
        int index = -1;
    };

    constexpr std::size_t position(std::uint64_t key) const
    {
        return static_cast<std::size_t>(((key | bit_5_of_bytes) * multiplier_) >> (64 - bits));
    }

    constexpr bool fill(const std::array<std::string_view, N>& names)
    {
        slots_ = {};
        for (std::size_t i = 0; i < N; ++i) {
            const std::uint64_t key = packed_key(names[i]);
            slot& s = slots_[position(key)];
            if (key == 0 || s.key != 0)
                return false;
            std::uint64_t letter_bits = 0;
            for (std::size_t j = 0; j < names[i].size(); ++j) {
                const char c = names[i][j];
                if (c >= 'A' && c <= 'Z')
                    return false; // names are written in lower case
                if (c >= 'a' && c <= 'z')
                    letter_bits |= std::uint64_t{0x20} << (8 * j);
            }
            s = {key, letter_bits, static_cast<int>(i)};
        }
        return true;
    }

    std::uint64_t multiplier_ = 0;
    std::array<slot, slots> slots_{};
};
