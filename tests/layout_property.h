// The property every layout keeps, for the tests and the fuzzer: the
// laid-out source is the same program (status, image, the listing's
// address and word columns, symbol map, warnings), laying it out again
// changes nothing, every comment's text survives, and no line that is not
// blank is lost or added.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "common/source_events.h"
#include "common/text.h"
#include "driver/driver.h"
#include "format/format.h"

/// The non-blank lines of `text` (cut at line feeds, a CR before one
/// dropped).
inline std::vector<std::string> non_blank_lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        std::string_view rest = line;
        skip_spaces(rest);
        if (!rest.empty())
            lines.push_back(line);
    }
    return lines;
}

/// Every comment of `source`, as the assembler reads it: each comment
/// line's text and each comment after a label or statement, without the
/// white space that ends them.
inline std::vector<std::string> comments_of(const std::string& source)
{
    std::vector<std::string> comments;
    auto trimmed = [](std::string_view text) {
        while (!text.empty() && is_white_space(text.back()))
            text.remove_suffix(1);
        return std::string(text);
    };
    observe_source(
        [](void* context, const source_event& event) {
            std::string_view text = event.text;
            if (event.role == source_role::comment) {
                while (!text.empty() && is_white_space(text.back()))
                    text.remove_suffix(1);
                static_cast<std::vector<std::string>*>(context)->emplace_back(text);
            }
        },
        &comments);
    assembly_options options;
    options.warnings = true;
    diagnostic_options diagnostics;
    diagnostics.max_errors = 0;
    // Every line is assembled, past errors too, so that each comment after
    // a statement that assembled is reported.
    (void)assemble_program_diagnosed(source, options, diagnostics);
    observe_source(nullptr, nullptr);
    for (const std::string& line : non_blank_lines(source)) {
        std::string_view rest = line;
        skip_spaces(rest);
        if (is_comment_start(rest.front()))
            comments.push_back(trimmed(rest));
    }
    std::sort(comments.begin(), comments.end());
    return comments;
}

/// The address and word columns of a listing, without its line numbers
/// and source text (the layout changes both).
inline std::string listing_words(const std::string& listing)
{
    std::string words;
    std::size_t start = 0;
    while (start < listing.size()) {
        std::size_t end = listing.find('\n', start);
        if (end == std::string::npos)
            end = listing.size();
        const std::string line = listing.substr(start, end - start);
        start = end + 1;
        // A row without words (a blank or comment line) may go.
        std::size_t after_number = line.find_first_not_of(' ');
        after_number = after_number == std::string::npos ? line.size() : line.find_first_not_of("0123456789", after_number);
        const std::string columns = after_number == std::string::npos ? "" : line.substr(after_number, 18);
        if (columns.find_first_not_of(' ') != std::string::npos)
            words += columns + '\n';
    }
    return words;
}

/// The warnings with every line number they name ("Line N: ", "on line
/// N") as "#": the layout removes blank lines, so the numbers move.
inline std::string warnings_without_lines(std::string_view warnings)
{
    std::string out;
    for (std::size_t i = 0; i < warnings.size(); ++i) {
        out += warnings[i];
        if (out.size() >= 5 && (out.ends_with("Line ") || out.ends_with("line "))) {
            std::size_t digits = i + 1;
            while (digits < warnings.size() && warnings[digits] >= '0' && warnings[digits] <= '9')
                ++digits;
            if (digits > i + 1) {
                out += '#';
                i = digits - 1;
            }
        }
    }
    return out;
}

/// The complaint about laying out `source`, or an empty text.
inline std::string layout_complaint(std::string_view source)
{
    const std::string formatted = format_source(source);
    if (format_source(formatted) != formatted)
        return "laying it out again changes it";
    assembly_options options;
    options.listing = true;
    options.symbol_map = true;
    options.warnings = true;
    const assembly_result before = assemble_program(source, options);
    const assembly_result after = assemble_program(formatted, options);
    if (before.status != after.status)
        return "the status changes";
    if (before.image != after.image)
        return "the image changes";
    if (listing_words(before.listing) != listing_words(after.listing))
        return "the listing's words change";
    if (before.symbol_map != after.symbol_map)
        return "the symbol map changes";
    if (warnings_without_lines(before.warnings) != warnings_without_lines(after.warnings))
        return "the warnings change";
    if (comments_of(std::string(source)) != comments_of(formatted))
        return "a comment's text changes";
    if (non_blank_lines(std::string(source)).size() != non_blank_lines(formatted).size())
        return "a line is lost or added";
    return "";
}

