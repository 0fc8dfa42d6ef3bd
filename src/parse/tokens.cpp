#include "parse/tokens.h"

#include <cstddef>

std::optional<std::string_view> next_token(std::string_view& cursor, const delimiter_set& delimiters)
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

void skip_spaces(std::string_view& cursor)
{
    std::size_t n = 0;
    while (n < cursor.size() && is_white_space(cursor[n]))
        ++n;
    cursor.remove_prefix(n);
}

namespace {

constexpr unsigned char fold(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u - 'A' + 'a') : u;
}

} // namespace

int compare_ignore_case(std::string_view a, std::string_view b)
{
    for (std::size_t i = 0;; ++i) {
        unsigned char fa = i < a.size() ? fold(a[i]) : 0;
        unsigned char fb = i < b.size() ? fold(b[i]) : 0;
        if (fa == 0 || fa != fb)
            return static_cast<int>(fa) - static_cast<int>(fb);
    }
}
