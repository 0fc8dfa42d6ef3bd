// The fields of the words of the statement on a line (see
// encode/word_fields.h), as the server offers them: a plain struct from
// the document's last assembly (lsp/to_proto makes it the result of the
// request "assemble/wordFields", which the page's bit strip asks), and as a
// table in a hover's markdown.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "encode/word_fields.h"
#include "lsp/document.h"

/// The statement on one line and its words, explained.
struct line_words {
    std::uint32_t line;    // 0-based
    std::uint32_t address; // of its first word
    std::vector<explained_word> words;
};

/// The words of the statement placed on `line`, if it made any.
std::optional<line_words> words_on_line(const document& doc, std::uint32_t line);

/// A markdown table of the words' fields, a row a word; empty for none.
std::string word_fields_markdown(const std::optional<line_words>& words);
