// What an error means for the statement it stopped: its code, where on the
// line it is, notes that say what to do about it, and the room the
// statement would take once fixed. Made only after an error, from the
// line's text, so that no line that assembles pays for it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/diagnostics.h"

struct explanation {
    std::string code;
    std::string message;         // the plain message's sentence, or a sharper one
    std::int64_t column = 0;     // 1-based byte column; 0 for the line as a whole
    std::int64_t end_column = 0; // one past the last byte marked
    std::vector<diagnostic_note> notes;
    std::uint32_t room = 1; // words the statement takes once fixed
};

/// Explains the error `message` (plain, as thrown) about `line` (its text,
/// line end included or not). `token_offset` is where the text at fault
/// starts in the line, `token_length` its length, when the error named it;
/// `value` the number at fault the message does not show.
explanation explain_error(std::string_view line, std::string_view message, std::optional<std::size_t> token_offset,
                          std::size_t token_length, std::optional<std::int64_t> value);

/// Explains a reference to `name`, never defined, made on `line`; `notes`
/// are those for the name (see label_suggestions).
explanation explain_unresolved(std::string_view line, std::string_view message, std::string_view name,
                               const std::vector<diagnostic_note>& notes);

/// The notes for a reference to `name`, never defined: each label of
/// `labels` near it, with the line `definition_line` gives for it.
std::vector<diagnostic_note>
label_suggestions(std::string_view name, const std::vector<std::string_view>& labels,
                  const std::function<std::optional<std::int64_t>(std::string_view)>& definition_line);

/// Where a warning about `line` points: `quoted` (a text it quotes) found
/// in the line, or else the statement's first byte.
explanation explain_warning(std::string_view line, std::string_view message, std::optional<std::size_t> quoted_offset,
                            std::size_t quoted_length);
