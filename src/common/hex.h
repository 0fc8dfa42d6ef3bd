// The one formatter of hexadecimal words: every image, listing and test
// shows a word through it, as four upper-case digits, zero-filled.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

/// The two digits of every byte value, so that a word takes two lookups
/// instead of four: an image of 65,536 words is written at every run.
inline constexpr std::array<std::array<char, 2>, 256> hex_byte_digits = [] {
    constexpr char digits[] = "0123456789ABCDEF";
    std::array<std::array<char, 2>, 256> pairs{};
    for (std::size_t i = 0; i < 256; ++i)
        pairs[i] = {digits[i >> 4], digits[i & 0xF]};
    return pairs;
}();

/// Puts `word` at `out` as four upper-case hexadecimal digits.
inline void put_hex_word(char* out, std::uint16_t word)
{
    std::memcpy(out, hex_byte_digits[word >> 8].data(), 2);
    std::memcpy(out + 2, hex_byte_digits[word & 0xFF].data(), 2);
}

/// `word` as four upper-case hexadecimal digits.
std::string hex_word(std::uint16_t word);

/// `words` as an image file holds them: four digits and a space per word
/// ("%04X "), no line end.
std::string hex_image(std::span<const std::uint16_t> words);
