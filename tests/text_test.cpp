// Text helpers: white space, the bytes that start a comment or a number,
// name matching ignoring letter case, and comparing short texts.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "common/text.h"

namespace {

/// Compares two texts with A-Z folded to a-z (no other byte folds), as the
/// C library compares in the POSIX locale: zero when they are equal apart
/// from letter case, otherwise the difference of the first folded bytes
/// that differ (the end of a text, or a NUL in the first, counts as 0).
/// The oracle that the name index is checked against.
int compare_ignore_case(std::string_view a, std::string_view b)
{
    auto fold = [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
    };
    for (std::size_t i = 0;; ++i) {
        const unsigned char fa = i < a.size() ? fold(a[i]) : 0;
        const unsigned char fb = i < b.size() ? fold(b[i]) : 0;
        if (fa == 0 || fa != fb)
            return static_cast<int>(fa) - static_cast<int>(fb);
    }
}

bool equals_ignore_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && compare_ignore_case(a, b) == 0;
}

} // namespace

TEST(Tokenizer, SkipsExactlyThePosixWhiteSpace)
{
    std::string_view cursor = "\t \v\f\r\nx ";
    skip_spaces(cursor);
    EXPECT_EQ(cursor, "x ");

    std::string_view empty;
    skip_spaces(empty);
    EXPECT_TRUE(empty.empty());

    for (int c = 0; c < 256; ++c) {
        bool expected = c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
        EXPECT_EQ(is_white_space(static_cast<char>(c)), expected) << "byte " << c;
    }
}

TEST(Tokenizer, ComparesFoldingOnlyAsciiLetters)
{
    EXPECT_EQ(compare_ignore_case("ADD", "add"), 0);
    EXPECT_EQ(compare_ignore_case("LA", "la"), 0);
    EXPECT_LT(compare_ignore_case("add", "addi"), 0);
    EXPECT_GT(compare_ignore_case("addi", "add"), 0);
    EXPECT_NE(compare_ignore_case("halt\n", "halt"), 0);
    EXPECT_NE(compare_ignore_case("[", "{"), 0); // '[' is not upper-case '{'
    EXPECT_NE(compare_ignore_case("\xC4", "\xE4"), 0); // bytes 128-255 do not fold
    EXPECT_EQ(compare_ignore_case("\xC4", "\xC4"), 0);
    EXPECT_EQ(compare_ignore_case("", ""), 0);
}

TEST(Tokenizer, KnowsTheBytesThatStartACommentOrANumber)
{
    // Every byte value, since the comment test is a bit mask over the
    // bytes below 64 and must not alias any byte above.
    for (int c = 0; c < 256; ++c) {
        const char byte = static_cast<char>(c);
        EXPECT_EQ(is_comment_start(byte), c == ';' || c == '!' || c == '#') << "byte " << c;
        EXPECT_EQ(starts_like_number(byte), (c >= '0' && c <= '9') || c == '+' || c == '-') << "byte " << c;
    }
}

TEST(Tokenizer, FindsNamesIgnoringCaseExactly)
{
    // A name index finds a text exactly when equals_ignore_case holds with
    // one of its names: every byte value at every position of texts of
    // every length near the names', including bytes next to 'A', 'Z', 'a'
    // and 'z', and those that differ from a name's only in bit 5.
    const std::array<std::string_view, 11> names{"jalr", "spop", "noop", "halt", "la", "add",
                                                 "nand", "addi", "lw", "sw", "$zero"};
    const name_index<names.size()> index(names);
    auto slow_find = [&](std::string_view text) {
        // The library's own name matching, one name after another.
        for (std::size_t i = 0; i < names.size(); ++i)
            if (equals_ignore_case(text, names[i]))
                return static_cast<int>(i);
        return -1;
    };
    std::vector<std::string> texts = {"", "x", "addix", "$zero1", "abcdefgh"};
    for (std::string_view name : names) {
        texts.emplace_back(name);
        std::string upper(name);
        for (char& c : upper)
            c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
        texts.push_back(upper);
    }
    for (const std::string& base : texts) {
        for (std::size_t at = 0; at < base.size(); ++at) {
            for (int byte = 0; byte < 256; ++byte) {
                std::string text = base;
                text[at] = static_cast<char>(byte);
                ASSERT_EQ(index.find(text), slow_find(text)) << "text of " << text.size() << " bytes, byte " << byte
                                                             << " at " << at << " of " << base;
            }
        }
        ASSERT_EQ(index.find(base), slow_find(base)) << base;
    }
    EXPECT_EQ(index.find("ADDI"), 7);
    EXPECT_EQ(index.find("$ZeRo"), 10);
    EXPECT_EQ(index.find("$zerO "), -1);
    EXPECT_EQ(index.find("\xC1" "DD"), -1); // 0xC1 is not upper-case 'a'
}

TEST(Tokenizer, ComparesTextsLikeTheLibrary)
{
    // same_text compares short texts with overlapping loads: every length
    // up to 20, a difference at every position, and bytes across the range.
    for (std::size_t length = 0; length <= 20; ++length) {
        std::string a(length, 'n');
        for (std::size_t i = 0; i < length; ++i)
            a[i] = static_cast<char>('a' + i);
        EXPECT_TRUE(same_text(a, a)) << length;
        EXPECT_FALSE(same_text(a, a + "x")) << length;
        for (std::size_t at = 0; at < length; ++at) {
            for (int byte : {0, 1, 0x7F, 0x80, 0xFF}) {
                std::string b = a;
                b[at] = static_cast<char>(byte);
                EXPECT_EQ(same_text(a, b), a == b) << "length " << length << ", byte " << byte << " at " << at;
            }
        }
    }
}
