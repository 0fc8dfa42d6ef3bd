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

#include "diagnose/diagnostics.h"

struct explanation {
    diagnostic_kind kind;        // the thrown kind, or a sharper one of the same plain text
    std::string message;         // the kind's headline
    std::int64_t column = 0;     // 1-based byte column; 0 for the line as a whole
    std::int64_t end_column = 0; // one past the last byte marked
    std::vector<diagnostic_note> notes;
    std::vector<diagnostic_fix> fixes; // edits that may mend it, still to be proved
    std::uint32_t room = 1; // words the statement takes once fixed
    /// A label written without its ':' (its bytes on the line), and where
    /// the statement after it starts: the run defines the label and
    /// assembles that statement, as the mended line would.
    struct label_without_colon {
        std::size_t offset, length, statement;
    };
    std::optional<label_without_colon> relabel;
};

/// What a diagnostic is about: its kind, its headline as thrown, the text
/// at fault (when the site named one) and where it starts on the line
/// (when it is a view into that line), and a number at fault.
struct fault {
    diagnostic_kind kind;
    std::string headline;
    std::optional<std::string_view> token;
    std::optional<std::size_t> token_offset;
    std::optional<std::int64_t> value;
    bool extended = false; // found at the extended level
};

/// Explains the error `f` about `line` (its text, line end included or
/// not).
explanation explain_error(std::string_view line, fault f);

/// The labels near a name never defined: a note for each, and the names.
struct label_suggestion {
    std::vector<diagnostic_note> notes;
    std::vector<std::string> names;
};

/// Explains a reference to `name`, never defined, made on `line`;
/// `suggestion` is the one for the name (see label_suggestions).
explanation explain_unresolved(std::string_view line, std::string headline, std::string_view name,
                               const label_suggestion& suggestion);

/// The suggestion for a reference to `name`, never defined: each label of
/// `labels` near it, with the line `definition_line` gives for it.
label_suggestion
label_suggestions(std::string_view name, const std::vector<std::string_view>& labels,
                  const std::function<std::optional<std::int64_t>(std::string_view)>& definition_line);

/// Where the warning `f` about `line` points: its token (a text it
/// quotes) found in the line, or else the statement's first byte.
explanation explain_warning(std::string_view line, fault f);
