/*
 * Reads decimal numbers out of source text and checks how they were written. Both functions step
 * over leading white space, one optional sign and a run of digits. The first turns that run into a
 * 32-bit value with an out-of-range flag, ignoring whatever follows; the second warns when the run
 * is empty or text is left after it.
 */
#include <limits>

#include "common/text.h"
#include "common/warnings.h"
#include "encode/encode.h"

converted_number convert_number(std::string_view text)
{
    // Most numbers in a program are one or two plain digits.
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (text.size() == 1 && digit(text[0]))
        return {text[0] - '0', false};
    if (text.size() == 2 && digit(text[0]) && digit(text[1]))
        return {10 * (text[0] - '0') + (text[1] - '0'), false};
    std::size_t i = 0;
    while (i < text.size() && is_white_space(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Accumulate in 64 bits and stop growing once past the 32-bit range, so
    // that no number of digits can overflow.
    constexpr std::int64_t limit = std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1;
    std::int64_t magnitude = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // The limit is 2147483648, so "-2147483648" converts exactly, while "2147483648" comes
        // back as 2147483647 with the flag set.
        if (magnitude <= limit)
            magnitude = magnitude * 10 + (text[i] - '0');
    }
    std::int64_t value = negative ? -magnitude : magnitude;
    constexpr std::int64_t low = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t high = std::numeric_limits<std::int32_t>::max();
    if (value < low)
        return {static_cast<std::int32_t>(low), true};
    if (value > high)
        return {static_cast<std::int32_t>(high), true};
    // Text without digits arrives here as 0, unflagged.
    return {static_cast<std::int32_t>(value), false};
}

void warn_unless_decimal(std::string_view text, std::int32_t value)
{
    std::size_t i = 0;
    while (i < text.size() && is_white_space(text[i]))
        ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    const std::size_t digits_start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        ++i;
    // The value plays no part in this test; it only goes into the warning.
    if (i == digits_start || i != text.size())
        warn(diagnostic_kind::not_decimal, {text, value});
}
