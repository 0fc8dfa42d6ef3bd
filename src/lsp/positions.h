// Positions in a document: byte offsets, as the assembler sees the text,
// and the (line, character) pairs of the protocol, whose character counts
// UTF-8 bytes or UTF-16 code units as the client and server agreed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

enum class position_encoding : std::uint8_t { utf8, utf16 };

/// The bytes [start, end) of a text.
struct byte_range {
    std::size_t start = 0;
    std::size_t end = 0;
};

/// A protocol position.
struct text_position {
    std::uint32_t line = 0;
    std::uint32_t character = 0;
};

/// Where each line of a text starts. A line ends after its line feed;
/// the last line is what follows the last line feed (maybe nothing).
class line_index {
public:
    void build(std::string_view text);

    std::size_t line_count() const { return starts_.size(); }
    std::size_t line_start(std::size_t line) const { return starts_[line]; }

    /// The line's text without its line end ("\n" or "\r\n").
    std::string_view line_text(std::string_view text, std::size_t line) const;

    /// The line holding byte `offset`.
    std::size_t line_of(std::size_t offset) const;

    /// True when the line holds only ASCII bytes, whose columns are the
    /// same in both encodings.
    bool ascii(std::size_t line) const { return ascii_[line] != 0; }

    /// The byte offset of a protocol position; a line past the end gives
    /// the end of the text, a character past its line the line's end.
    std::size_t offset_of(std::string_view text, text_position position, position_encoding encoding) const;

    /// The protocol position of byte `offset`.
    text_position position_of(std::string_view text, std::size_t offset, position_encoding encoding) const;

private:
    std::vector<std::size_t> starts_{0};
    std::vector<std::uint8_t> ascii_{1};
};

/// Units of `encoding` in `bytes` (UTF-8 text).
std::size_t units_in(std::string_view bytes, position_encoding encoding);

/// The byte offset in `line` where `units` units of `encoding` end,
/// clamped to the line; never inside a character.
std::size_t bytes_for_units(std::string_view line, std::size_t units, position_encoding encoding);
