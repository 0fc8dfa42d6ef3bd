// The statement parser: one source line to label, statement and operands.
#pragma once

#include <cstdint>
#include <string_view>

/// True when the line's first byte opens a comment, so that the line
/// says nothing.
inline bool starts_with_comment(std::string_view line)
{
    // ';', '!' and '#' are all below 64: one bit test instead of three
    // comparisons, on every line.
    constexpr std::uint64_t comment_starts = 1ull << ';' | 1ull << '!' | 1ull << '#';
    if (line.empty())
        return false;
    const auto first = static_cast<unsigned char>(line.front());
    return first < 64 && ((comment_starts >> first) & 1) != 0;
}

/// Assembles any line (see assemble_line); it need not be tested with
/// starts_with_comment first.
void assemble_statement_line(std::string_view line);

/// Assembles one line of source text (its line end may be included):
/// defines its label, if any, then encodes its statement at
/// location_counter and advances location_counter past the statement's
/// words. Ends the run (assembly_error) on the first error.
inline void assemble_line(std::string_view line)
{
    // A comment line most often starts with its ';', '!' or '#': it is let
    // go here without a call.
    if (starts_with_comment(line))
        return;
    assemble_statement_line(line);
}
