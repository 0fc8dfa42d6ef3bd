// Token scanning over one line of source text.
//
// A cursor is a view of the text still to be scanned; an empty cursor is
// exhausted. A token is a view into the same text and lives as long as it.
// Nothing is copied and nothing is written: "cutting" a token at its
// delimiter is ending the view there and moving the cursor past it.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "common/text.h"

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

/// Takes the next token off `cursor`: the text up to the first member of
/// `delimiters`. The cursor moves past that one delimiter (runs are not
/// merged), or to the end when there is none. An exhausted cursor yields
/// none; a cursor that starts on a delimiter yields an empty token.
inline std::optional<std::string_view> next_token(std::string_view& cursor, const delimiter_set& delimiters)
{
    if (cursor.empty())
        return std::nullopt;
    std::size_t end = 0;
    while (end < cursor.size() && !delimiters.contains(cursor[end]))
        ++end;
    std::string_view token = cursor.substr(0, end);
    cursor.remove_prefix(end < cursor.size() ? end + 1 : end);
    return token;
}
