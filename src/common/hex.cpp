#include "common/hex.h"

std::string hex_word(std::uint16_t word)
{
    std::string text(4, '0');
    put_hex_word(text.data(), word);
    return text;
}

std::string hex_image(std::span<const std::uint16_t> words)
{
    std::string text(words.size() * 5, ' ');
    char* out = text.data();
    for (std::uint16_t word : words) {
        put_hex_word(out, word);
        out += 5;
    }
    return text;
}
