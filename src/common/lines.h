// Cutting a source into lines: a line ends at its line feed (included in
// its text), a NUL byte ends its text, and the last line needs no line
// feed. The assembler and the listing cut a source the same way.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

/// Bit i set where data[i] is a line feed, for the 64 bytes at `data`.
inline std::uint64_t line_feed_mask(const char* data)
{
#ifdef __SSE2__
    const __m128i line_feed = _mm_set1_epi8('\n');
    std::uint64_t mask = 0;
    for (int i = 0; i < 4; ++i) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * i));
        mask |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, line_feed)))}
                << (16 * i);
    }
    return mask;
#else
    std::uint64_t mask = 0;
    for (int i = 0; i < 64; ++i)
        mask |= std::uint64_t{data[i] == '\n'} << i;
    return mask;
#endif
}

/// The text of a line: a NUL byte ends it.
inline std::string_view text_before_nul(std::string_view line)
{
    const void* nul = std::memchr(line.data(), '\0', line.size());
    return nul == nullptr ? line : line.substr(0, static_cast<std::size_t>(static_cast<const char*>(nul) - line.data()));
}

/// Calls on_line(text) for every line of `data` that ends before `size`,
/// from `line_start` on; returns where the unfinished last line starts.
///
/// Line feeds are found 64 bytes at a time as a bit mask, so that a short
/// line costs no search call of its own. `cut_at_nul` is a template
/// argument so that a block without NUL bytes, the rule, pays no test per
/// line.
template <bool cut_at_nul, typename OnLine>
std::size_t for_each_complete_line(const char* data, std::size_t size, std::size_t line_start, OnLine& on_line)
{
    auto line_ends_at = [&](std::size_t line_feed) {
        std::string_view line(data + line_start, line_feed + 1 - line_start);
        line_start = line_feed + 1;
        on_line(cut_at_nul ? text_before_nul(line) : line);
    };
    std::size_t base = line_start;
    for (; base + 64 <= size; base += 64)
        for (std::uint64_t mask = line_feed_mask(data + base); mask != 0; mask &= mask - 1)
            line_ends_at(base + static_cast<std::size_t>(__builtin_ctzll(mask)));
    for (; base < size; ++base)
        if (data[base] == '\n')
            line_ends_at(base);
    return line_start;
}

/// Adds `more` of a line not yet ended to `carry`, the part of it read so
/// far. Nothing after the line's first NUL is ever read, so nothing after
/// it is kept: a line of NUL bytes with no line feed (a source of zeros)
/// takes one byte, however long it is.
inline void carry_unfinished_line(std::string& carry, std::string_view more)
{
    if (!carry.empty() && carry.back() == '\0')
        return; // the text of the line has ended already
    const void* nul = std::memchr(more.data(), '\0', more.size());
    carry.append(more.data(),
                 nul == nullptr ? more.size() : static_cast<std::size_t>(static_cast<const char*>(nul) - more.data()) + 1);
}

/// Calls on_line(text) for every complete line of `block`; `carry` holds
/// the start of a line begun in an earlier block. Returns the unfinished
/// last line, for the caller to hand to carry_unfinished_line. NUL bytes
/// are rare, so a block is searched for one once, and its lines only when
/// it holds one.
template <typename OnLine>
std::string_view for_each_line(std::string_view block, std::string& carry, OnLine on_line)
{
    const char* const data = block.data();
    std::size_t line_start = 0;
    if (!carry.empty()) {
        const void* line_feed = std::memchr(data, '\n', block.size());
        if (line_feed == nullptr)
            return block;
        line_start = static_cast<std::size_t>(static_cast<const char*>(line_feed) - data) + 1;
        carry_unfinished_line(carry, block.substr(0, line_start));
        on_line(text_before_nul(carry));
        carry.clear();
    }
    if (std::memchr(data + line_start, '\0', block.size() - line_start) != nullptr)
        line_start = for_each_complete_line<true>(data, block.size(), line_start, on_line);
    else
        line_start = for_each_complete_line<false>(data, block.size(), line_start, on_line);
    return block.substr(line_start);
}

/// Calls on_line(text) for every line of a whole source held in memory.
template <typename OnLine>
void for_each_line_of(std::string_view text, OnLine on_line)
{
    std::string carry;
    std::string_view rest = for_each_line(text, carry, on_line);
    if (!rest.empty())
        on_line(text_before_nul(rest));
}
