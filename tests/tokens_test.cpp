// Token scanning: what next_token yields call after call, where the cursor
// is left, and how names match.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "common/text.h"
#include "parse/tokens.h"

namespace {

/// Every result of next_token on `text` until it yields none; an empty
/// token shows as "<>", and "|rest" after the first token gives where the
/// cursor was left after it.
std::vector<std::string> tokens_of(std::string_view text, std::string_view delimiters)
{
    const delimiter_set set(delimiters);
    std::vector<std::string> result;
    std::string_view cursor = text;
    while (auto token = next_token(cursor, set))
        result.push_back("<" + std::string(*token) + ">|" + std::string(cursor));
    return result;
}

} // namespace

TEST(Tokenizer, SplitsOneDelimiterPerCall)
{
    struct row {
        std::string_view text;
        std::string_view delimiters;
        std::vector<std::string> expected;
    };
    const std::vector<row> rows = {
        {"$t0,$t1", ",", {"<$t0>|$t1", "<$t1>|"}},
        {"($sp)", ",(", {"<>|$sp)", "<$sp)>|"}},
        {"a,,b", ",", {"<a>|,b", "<>|b", "<b>|"}},
        {"a,", ",", {"<a>|"}},
        {"", ",", {}},
        {"prog.test.s", ".", {"<prog>|test.s", "<test>|s", "<s>|"}},
        {"x\ty z", " ", {"<x\ty>|z", "<z>|"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.text));
        EXPECT_EQ(tokens_of(r.text, r.delimiters), r.expected);
    }
}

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

TEST(Tokenizer, FindsTheFirstByteLikeALibrarySearch)
{
    // Every length up to three words, the byte at every position or absent,
    // fillers that differ from it by one bit (the cases a word-at-a-time
    // search gets wrong first), for bytes across the whole range.
    for (int byte : {0, int{':'}, int{' '}, 0x7F, 0x80, 0xFF}) {
        const char target = static_cast<char>(byte);
        for (std::size_t length = 0; length <= 24; ++length) {
            for (int filler : {byte ^ 1, byte ^ 0x80, byte ^ 0xFF, byte + 1}) {
                std::string text(length, static_cast<char>(filler));
                for (std::size_t at = 0; at <= length; ++at) {
                    std::string probe = text;
                    if (at < length)
                        probe[at] = target;
                    if (at + 2 < length)
                        probe[at + 2] = target; // a later match must not win
                    const std::string_view view(probe);
                    const std::size_t expected = std::min(view.find(target), view.size());
                    ASSERT_EQ(find_byte(view, target), expected)
                        << "byte " << byte << ", length " << length << ", at " << at << ", filler " << filler;
                }
            }
        }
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
