// Token scanning and name matching over one line of source text.
//
// A cursor is a view of the text still to be scanned; an empty cursor is
// exhausted. A token is a view into the same text and lives as long as it.
// Nothing is copied and nothing is written: "cutting" a token at its
// delimiter is ending the view there and moving the cursor past it.
#pragma once

#include <array>
#include <optional>
#include <string_view>

/// A set of delimiter characters, built once from the characters of a text.
class delimiter_set {
public:
    constexpr explicit delimiter_set(std::string_view members)
    {
        for (char c : members)
            member_[static_cast<unsigned char>(c)] = true;
    }
    constexpr bool contains(char c) const { return member_[static_cast<unsigned char>(c)]; }

private:
    std::array<bool, 256> member_{};
};

/// True for the six white-space characters of the POSIX locale: space, tab,
/// newline, vertical tab, form feed and carriage return. Never for bytes
/// 128-255.
constexpr bool is_white_space(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

/// Takes the next token off `cursor`: the text up to the first member of
/// `delimiters`. The cursor moves past that one delimiter (runs are not
/// merged), or to the end when there is none. An exhausted cursor yields
/// none; a cursor that starts on a delimiter yields an empty token.
std::optional<std::string_view> next_token(std::string_view& cursor, const delimiter_set& delimiters);

/// Moves `cursor` past any leading white space.
void skip_spaces(std::string_view& cursor);

/// Compares two texts with A-Z folded to a-z (no other byte folds). Zero
/// when they are equal apart from letter case; otherwise the difference of
/// the first folded bytes that differ, as unsigned 8-bit values (the end of
/// a text counts as 0).
int compare_ignore_case(std::string_view a, std::string_view b);

/// compare_ignore_case(a, b) == 0.
inline bool equals_ignore_case(std::string_view a, std::string_view b)
{
    return compare_ignore_case(a, b) == 0;
}
