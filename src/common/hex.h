// The one formatter of hexadecimal words: every image, listing and test
// shows a word through it, as four upper-case digits, zero-filled.
#pragma once

#include <cstdint>
#include <span>
#include <string>

/// Puts `word` at `out` as four upper-case hexadecimal digits.
inline void put_hex_word(char* out, std::uint16_t word)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    out[0] = digits[word >> 12];
    out[1] = digits[(word >> 8) & 0xF];
    out[2] = digits[(word >> 4) & 0xF];
    out[3] = digits[word & 0xF];
}

/// `word` as four upper-case hexadecimal digits.
std::string hex_word(std::uint16_t word);

/// `words` as an image file holds them: four digits and a space per word
/// ("%04X "), no line end.
std::string hex_image(std::span<const std::uint16_t> words);
