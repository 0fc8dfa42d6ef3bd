// The one layout of a source, and the proof that it is the same program.
//
// Every line is assembled as the assembler reads it, and laid out from the
// tokens the assembler itself reported; the laid-out line is then
// assembled in its place and kept only if it gives the same words, label
// definitions, label references and warnings as the line it replaces.
//
// This folder owns the layout; it sits above parse (whose reading of a line
// it uses, through the source events) and output (whose safe writer its
// program uses), below the driver and the language server. It may include
// output, parse, encode, labels and common.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

/// Columns of the layout, counted from 1: a statement's mnemonic, and a
/// comment after a statement or a label.
inline constexpr std::size_t statement_column = 9;
inline constexpr std::size_t comment_column = 33;

/// One line of the source that the layout changes: its number (0-based,
/// as the source's lines are cut at their line feeds) and its new text,
/// line end included; an empty text removes the line.
struct line_change {
    std::size_t line;
    std::string text;
};

/// The changes that lay `source` out, in line order: only the lines that
/// change. Uses (and resets) the assembler's state. Never throws on any
/// source; a line that does not assemble cleanly is left as it is.
std::vector<line_change> layout_changes(std::string_view source);

/// `source` with `changes` (from layout_changes(source)) made.
std::string apply_changes(std::string_view source, const std::vector<line_change>& changes);

/// `source` laid out: apply_changes(source, layout_changes(source)).
std::string format_source(std::string_view source);

/// For tests only: when set, called with each statement line as laid out
/// (without its line end) and may change it, so that a test can see the
/// check keep a line whose layout would be a different program.
extern void (*layout_hook)(std::string& laid_out);
