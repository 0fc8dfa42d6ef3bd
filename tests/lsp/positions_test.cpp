// Positions: protocol (line, character) pairs to byte offsets and back, in
// both encodings, on lines with characters of one to four bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lsp/positions.h"

namespace {

// "aé😀b\r\n" then "x": é is 2 bytes and 1 UTF-16 unit, 😀 4 bytes and 2 units.
const std::string text = "a\xC3\xA9\xF0\x9F\x98\x80" "b\r\nx";

struct position_case {
    position_encoding encoding;
    text_position position;
    std::size_t offset;          // offset_of(position)
    text_position back;          // position_of(offset)
};

TEST(Positions, ProtocolPositionsToOffsetsAndBack)
{
    line_index lines;
    lines.build(text);
    using enum position_encoding;
    const std::vector<position_case> cases = {
        {utf16, {0, 0}, 0, {0, 0}},
        {utf16, {0, 1}, 1, {0, 1}},
        {utf16, {0, 2}, 3, {0, 2}},
        {utf16, {0, 3}, 3, {0, 2}},  // inside the surrogate pair: the character's start
        {utf16, {0, 4}, 7, {0, 4}},
        {utf16, {0, 5}, 8, {0, 5}},  // the line's end, before "\r\n"
        {utf16, {0, 99}, 8, {0, 5}}, // past the line's end
        {utf16, {1, 0}, 10, {1, 0}},
        {utf16, {1, 1}, 11, {1, 1}},
        {utf16, {7, 0}, 11, {1, 1}}, // past the last line: the end of the text
        {utf8, {0, 1}, 1, {0, 1}},
        {utf8, {0, 2}, 1, {0, 1}},   // inside é: its start
        {utf8, {0, 3}, 3, {0, 3}},
        {utf8, {0, 5}, 3, {0, 3}},   // inside 😀
        {utf8, {0, 7}, 7, {0, 7}},
        {utf8, {0, 8}, 8, {0, 8}},
    };
    for (const position_case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.encoding == utf8 ? "utf-8 " : "utf-16 ") << c.position.line << ":"
                                        << c.position.character);
        const std::size_t offset = lines.offset_of(text, c.position, c.encoding);
        EXPECT_EQ(offset, c.offset);
        const text_position back = lines.position_of(text, offset, c.encoding);
        EXPECT_EQ(back.line, c.back.line);
        EXPECT_EQ(back.character, c.back.character);
    }
}

TEST(Positions, LinesEndAtLineFeedsAndLoseTheirCarriageReturn)
{
    line_index lines;
    lines.build(text);
    ASSERT_EQ(lines.line_count(), 2u);
    EXPECT_EQ(lines.line_text(text, 0), "a\xC3\xA9\xF0\x9F\x98\x80" "b");
    EXPECT_EQ(lines.line_text(text, 1), "x");
    EXPECT_FALSE(lines.ascii(0));
    EXPECT_TRUE(lines.ascii(1));
    EXPECT_EQ(lines.line_of(9), 0u);
    EXPECT_EQ(lines.line_of(10), 1u);
    line_index empty;
    empty.build("");
    EXPECT_EQ(empty.line_count(), 1u);
    line_index ends_in_line_feed;
    ends_in_line_feed.build("a\n");
    EXPECT_EQ(ends_in_line_feed.line_count(), 2u);
}

} // namespace
