// Formatting. The whole document is laid out (a line's layout depends on
// the lines before it, which the check assembles, and a comment line's on
// the line after it); only the changes within the lines asked for are
// turned into edits, each covering its line from its start to the start
// of the next, so that a client applies them without moving anything
// else.
#include "lsp/formatting.h"

#include "format/format.h"

std::vector<text_edit> layout_edits(const document& doc, std::size_t first_line, std::size_t last_line)
{
    const std::string_view text = doc.text();
    const line_index& lines = doc.lines();
    std::vector<text_edit> edits;
    for (line_change& change : layout_changes(text)) {
        if (change.line < first_line || change.line > last_line || change.line >= lines.line_count())
            continue;
        const std::size_t start = lines.line_start(change.line);
        const std::size_t end = change.line + 1 < lines.line_count() ? lines.line_start(change.line + 1) : text.size();
        edits.push_back({{start, end}, std::move(change.text)});
    }
    return edits;
}
