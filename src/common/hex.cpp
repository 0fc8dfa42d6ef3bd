#include "common/hex.h"

#include <algorithm>

std::string hex_word(std::uint16_t word)
{
    std::string text(4, '0');
    put_hex_word(text.data(), word);
    return text;
}

std::string hex_image(std::span<const std::uint16_t> words)
{
    // Formed in a small buffer and appended piece by piece, rather than
    // into a string filled with spaces first: an image of 65,536 words is
    // written at every run, and the fill would touch each byte once more.
    constexpr std::size_t words_per_piece = 256;
    char piece[words_per_piece * 5];
    std::string text;
    text.reserve(words.size() * 5);
    for (std::size_t start = 0; start < words.size(); start += words_per_piece) {
        const std::size_t count = std::min(words_per_piece, words.size() - start);
        char* out = piece;
        for (std::size_t i = 0; i < count; ++i, out += 5) {
            put_hex_word(out, words[start + i]);
            out[4] = ' ';
        }
        text.append(piece, count * 5);
    }
    return text;
}
