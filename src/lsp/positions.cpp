#include "lsp/positions.h"

#include <algorithm>
#include <cstring>

namespace {

bool all_ascii(const char* from, const char* to)
{
    std::uint64_t high = 0;
    for (; from + 8 <= to; from += 8) {
        std::uint64_t word;
        std::memcpy(&word, from, 8);
        high |= word;
    }
    for (; from < to; ++from)
        high |= static_cast<unsigned char>(*from);
    return (high & 0x8080808080808080ull) == 0;
}

} // namespace

void line_index::build(std::string_view text)
{
    starts_.clear();
    ascii_.clear();
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* line = begin;
    for (;;) {
        starts_.push_back(static_cast<std::size_t>(line - begin));
        const auto* line_feed = static_cast<const char*>(std::memchr(line, '\n', static_cast<std::size_t>(end - line)));
        const char* line_end = line_feed == nullptr ? end : line_feed;
        ascii_.push_back(all_ascii(line, line_end) ? 1 : 0);
        if (line_feed == nullptr)
            break;
        line = line_feed + 1;
    }
}

std::string_view line_index::line_text(std::string_view text, std::size_t line) const
{
    const std::size_t start = starts_[line];
    std::size_t end = line + 1 < starts_.size() ? starts_[line + 1] - 1 : text.size();
    if (end > start && text[end - 1] == '\r')
        --end;
    return text.substr(start, end - start);
}

std::size_t line_index::line_of(std::size_t offset) const
{
    return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), offset) - starts_.begin()) - 1;
}

std::size_t line_index::offset_of(std::string_view text, text_position position, position_encoding encoding) const
{
    if (position.line >= starts_.size())
        return text.size();
    const std::string_view line = line_text(text, position.line);
    if (ascii_[position.line] || encoding == position_encoding::utf8) {
        // A UTF-8 column inside a character is moved to its start.
        std::size_t column = std::min<std::size_t>(position.character, line.size());
        while (column > 0 && column < line.size() && (static_cast<unsigned char>(line[column]) & 0xC0) == 0x80)
            --column;
        return starts_[position.line] + column;
    }
    return starts_[position.line] + bytes_for_units(line, position.character, encoding);
}

text_position line_index::position_of(std::string_view text, std::size_t offset, position_encoding encoding) const
{
    offset = std::min(offset, text.size());
    const std::size_t line = line_of(offset);
    const std::size_t start = starts_[line];
    std::size_t character = offset - start;
    if (!ascii_[line] && encoding == position_encoding::utf16)
        character = units_in(text.substr(start, offset - start), encoding);
    return {static_cast<std::uint32_t>(line), static_cast<std::uint32_t>(character)};
}

namespace {

/// UTF-16 units of the character that starts with `lead`: 0 for a
/// continuation byte, 2 for a four-byte sequence.
std::size_t utf16_units_of_byte(unsigned char lead)
{
    if ((lead & 0xC0) == 0x80)
        return 0;
    return lead >= 0xF0 ? 2 : 1;
}

} // namespace

std::size_t units_in(std::string_view bytes, position_encoding encoding)
{
    if (encoding == position_encoding::utf8)
        return bytes.size();
    std::size_t units = 0;
    for (char c : bytes)
        units += utf16_units_of_byte(static_cast<unsigned char>(c));
    return units;
}

std::size_t bytes_for_units(std::string_view line, std::size_t units, position_encoding encoding)
{
    if (encoding == position_encoding::utf8)
        return std::min(units, line.size());
    std::size_t counted = 0;
    std::size_t i = 0;
    while (i < line.size()) {
        const std::size_t width = utf16_units_of_byte(static_cast<unsigned char>(line[i]));
        if (counted + width > units)
            break;
        counted += width;
        ++i;
        while (i < line.size() && (static_cast<unsigned char>(line[i]) & 0xC0) == 0x80)
            ++i;
    }
    return i;
}
