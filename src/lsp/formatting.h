// Formatting: the one layout of assemble-format, as the edits that make it
// in an open document.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "lsp/document.h"
#include "lsp/features.h"

/// The edits that lay out lines `first_line` to `last_line` (0-based,
/// both included) of `doc`: one for each line that changes, whole, line
/// end included, and none for the lines that stay.
std::vector<text_edit> layout_edits(const document& doc, std::size_t first_line, std::size_t last_line);
