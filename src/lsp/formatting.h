// Formatting: the one layout of assemble-format, as the edits that make it
// in an open document.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lsp/document.h"
#include "lsp/positions.h"

/// One edit: the bytes [start, end) of the document replaced by `text`.
struct text_edit {
    std::size_t start;
    std::size_t end;
    std::string text;
};

/// The edits that lay out lines `first_line` to `last_line` (0-based,
/// both included) of `doc`: one for each line that changes, whole, line
/// end included, and none for the lines that stay.
std::vector<text_edit> layout_edits(const document& doc, std::size_t first_line, std::size_t last_line);

/// The edits as the protocol's TextEdit[].
nlohmann::json text_edits_json(const document& doc, const std::vector<text_edit>& edits, position_encoding encoding);
