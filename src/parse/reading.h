// The loose reading of a line: its label, its mnemonic or directive and
// its operands as a person sees them, each with its byte range, for the
// tools that explain a line or help to write one (diagnostics, hover,
// signature help, completion, rename).
//
// The statement parser reads each operand up to its own set of bytes and
// cuts it at its first space; this reading splits the operands at every
// ',' (and at the '(' and ')' of lw and sw), which is what a student
// counts, and keeps each whole, blanks trimmed. Both take their bytes'
// classes from the scanner, so a blank, a word's end and a comment's
// start are the same bytes in both. It is a function of its own: the
// assembling path never pays for it.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "encode/tables.h"

/// A part of a line: where it starts and its text, a view into the line.
struct line_part {
    std::size_t offset = 0;
    std::string_view text;

    std::size_t end() const { return offset + text.size(); }
};

/// A line as read loosely. Offsets count bytes from the line's start.
struct line_reading {
    std::string_view line;             // without its line end
    std::optional<line_part> label;    // the label's name; its ':' stands at label->end()
    std::optional<line_part> mnemonic; // the statement's first word: a mnemonic, a directive or neither
    const statement_info* row = nullptr; // the mnemonic's row, when it is one
    /// Every operand as written, blanks trimmed, an empty one where two
    /// delimiters meet or a delimiter ends the line; none when nothing but
    /// blanks follows the mnemonic. For lw and sw, the text after a ')' up
    /// to the next ',' is in none.
    std::vector<line_part> operands;
    std::vector<std::size_t> commas;      // each ',' between operands
    std::optional<std::size_t> open;      // the first '(' among the operands
    std::size_t operands_end = 0;         // one past the last operand byte, or the mnemonic's end
    std::optional<std::size_t> comment;   // where a comment starts
    /// Each ';', '!' or '#' in the mnemonic (after its first byte) and
    /// among the operands that starts no comment: no blank stands before it.
    std::vector<std::size_t> glued_comments;

    /// Where the operands' text ends: at the comment, or the line's end.
    std::size_t operands_limit() const { return comment.value_or(line.size()); }
    /// The number of operands that are not empty.
    std::size_t written_count() const;
};

/// Reads `line` (its line end may be included). A line whose first byte
/// after blanks opens a comment has only its comment; otherwise the first
/// word holding a ':' is a label, and the statement starts right after
/// the ':' or after the blanks that follow the label. A ';' opens a
/// comment anywhere after the mnemonic; '!' and '#' open one there only
/// after a blank.
line_reading read_line(std::string_view line);

/// The label's name of `line`: its first word (blanks before it passed)
/// up to the word's first ':'; none when that word holds no ':' or the
/// line is a comment. read_line's label, without the rest of the reading.
std::optional<line_part> label_of(std::string_view line);

/// The word of `line` that starts at `at`, blanks before it passed: up to
/// the next byte that ends a first word or a mnemonic.
line_part word_at(std::string_view line, std::size_t at);

/// The text of `line` between `from` and `to`, blanks trimmed at both ends.
line_part part_between(std::string_view line, std::size_t from, std::size_t to);

/// Where a ';', '!' or '#' stands in `word` after its first byte, or npos.
std::size_t glued_comment_in(std::string_view word);

/// Where `name` stands as an operand of the statement `reading`: its last
/// occurrence after the mnemonic and before the comment with a delimiter
/// (a blank, ',', '(', ')' or ';') or the line's end on each side; none
/// when it does not.
std::optional<std::size_t> find_operand(const line_reading& reading, std::string_view name);

/// True when `name` is read back as this label everywhere a label can
/// stand: as the first word of a line before its ':', and as an operand.
/// Never for an empty name, one that starts like a number or a comment,
/// or one holding a control byte, a blank or a byte that ends a token.
bool is_label_name(std::string_view name);
