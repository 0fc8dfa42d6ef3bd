// Reading the extended language's literals and constant expressions.
//
//   expression := unary { binary-op unary }      (C's precedence, left to right)
//   unary      := { '-' | '~' | '+' } primary
//   primary    := number | character | symbol | '.' | '(' expression ')'
//   number     := decimal | 0x hex | 0b binary
//   character  := "'" (byte | escape) "'"        escape: \n \t \0 \\ \' \"
//
// An expression ends at the first text that cannot continue it (a ',',
// a ')' it did not open, a '(' after a value, a comment, the end of the
// line), so that the statement's own syntax goes on from there. Operators
// are read with a stack of their own: no depth of parentheses recurses.
#pragma once

#include <string>
#include <string_view>

#include "encode/expression.h"

/// Moves `text` past its leading white space. The extended language's
/// own, so that the base parser's skip_spaces keeps its callers.
void skip_blanks(std::string_view& text);

/// True for a byte that may stand in a symbol's name: anything but white
/// space, an operator, a quote, ',', ':' or a comment's start.
bool is_symbol_byte(char c);

/// An expression read, and the text after it.
struct read_result {
    expression& value;
    std::string_view rest;
};

/// Reads the expression that starts `text` (white space before it is
/// skipped) into `into`, whose room is used again. Ends the run on a
/// malformed literal or an expression that is not whole (a value missing,
/// a ')' missing), naming the text at fault.
read_result read_expression(std::string_view text, expression& into);

/// Reads the string literal that starts `text` ("..." with the character
/// escapes) into `bytes`; returns the text after its closing quote. Ends
/// the run on a string not closed or an unknown escape.
std::string_view read_string_literal(std::string_view text, std::string& bytes);
