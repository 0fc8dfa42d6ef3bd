// One open document: its text, edited as the client says, and what the
// assembler made of it the last time it was assembled.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "diagnose/diagnostics.h"
#include "common/source_events.h"
#include "driver/driver.h"
#include "lsp/positions.h"

/// One token the assembler read: where it is and what it is.
struct source_token {
    std::size_t offset;     // byte offset in the document
    std::uint32_t length;   // bytes, within its line
    std::uint32_t line;     // 0-based
    std::uint32_t address;  // location counter when it was read
    source_role role;
    // A directive: the words it placed, up to 65535 (a .fill of the whole
    // memory counts one short), kept in the padding after role.
    std::uint16_t directive_words = 0;
};

/// A message of the assembler about one line: a diagnostic, with its
/// place in the document.
struct line_message {
    struct note {
        byte_range range; // in the document
        std::string message;
    };
    diagnostic_severity severity;
    std::uint32_t line;  // 0-based
    byte_range range;    // in the document
    std::string message; // without its "Line N: " prefix
    diagnostic_kind kind; // its code is the kind's
    std::vector<note> notes;
    /// Edits that may mend it (see diagnostic_fix), still to be proved.
    struct fix {
        byte_range range; // in the document
        std::string replacement;
        std::string title;
    };
    std::vector<fix> fixes;
};

/// A statement that the assembler placed: its line, address and words.
struct placed_statement {
    std::uint32_t line;
    std::uint32_t address;
    std::uint32_t words; // 1, or 6 for la; a directive of the extended language, any number
    std::size_t token;   // its mnemonic or directive, in tokens
    bool emitted;        // false for the statement that failed
};

/// Label names to the token of their first definition: an open-addressed
/// table of views into the document, rebuilt without a node to allocate.
class definition_index {
public:
    using entry = std::pair<std::string_view, std::size_t>;

    /// Empties the table, with room for `count` names.
    void clear(std::size_t count);
    /// Adds `name` unless it is there; true when added.
    bool insert(std::string_view name, std::size_t token);
    /// The entry of `name`, or end().
    const entry* find(std::string_view name) const;
    const entry* end() const { return nullptr; }

private:
    std::vector<entry> slots_; // an empty name view with npos is free
    std::size_t mask_ = 0;
};

/// What one assembly of a document gave.
struct document_analysis {
    std::vector<source_token> tokens; // sorted by offset
    std::vector<placed_statement> statements; // in line order
    std::vector<line_message> messages;       // in line order
    std::vector<std::uint16_t> image;         // the words, as far as assembled
    // Name (a view into the document's text) to its first definition's token.
    definition_index first_definitions;
    std::vector<std::size_t> label_order; // the first definitions, in order
    // Labels and constants defined in included files: name, file, place
    // (the column in both encodings, as the file is not open to count in).
    struct included_definition {
        std::string name;
        std::string file;
        std::uint32_t line;         // 0-based
        std::uint32_t column;       // bytes
        std::uint32_t column_utf16; // UTF-16 units
    };
    std::vector<included_definition> included_definitions;
    // The extended language's constants and their values, as the run left them.
    std::vector<std::pair<std::string, std::int32_t>> constants;
    bool extended = false; // read as the extended language
    assembly_options options; // as assembled: the level, and where included files are looked for
    bool failed = false;
    // The run's outputs as asked for (see document::assemble): the image
    // in its format, and the listing, the symbol map and the lines' places
    // when a host that shows them asked.
    assembly_result outputs;
    std::uint64_t run = 0; // counts the assemblies of this document
};

/// What a document's assembly makes: warnings always (the server reports
/// them), anything else only for a host that shows it.
inline assembly_options default_document_options()
{
    assembly_options options;
    options.warnings = true;
    return options;
}

class document {
public:
    document(std::string text, std::int64_t version);

    /// Replaces the text from `start` to `end` (protocol positions).
    void edit(text_position start, text_position end, std::string_view replacement, position_encoding encoding);
    void replace(std::string text);

    void set_version(std::int64_t version) { version_ = version; }
    std::int64_t version() const { return version_; }
    std::string_view text() const { return text_; }
    const line_index& lines() const { return lines_; }
    const document_analysis& analysis() const { return analysis_; }

    /// Assembles the text again, from scratch, making what `options` ask
    /// for (warnings are always on; the language level as they say);
    /// `path` (may be empty) is the file's name, beside which its included
    /// files are looked for.
    void assemble(const assembly_options& options = default_document_options(), const std::string& path = {});

    /// The token whose bytes hold `offset` or end at it, if any.
    const source_token* token_at(std::size_t offset) const;

    /// The statement placed on `line`, if any.
    const placed_statement* statement_on(std::uint32_t line) const;

    std::string_view text_of(const source_token& token) const { return {text_.data() + token.offset, token.length}; }

    /// What proves this text's fixes, made when first wanted and kept, with
    /// its verdicts, until the text changes or is assembled again.
    fix_checker& fixes() const;

private:
    line_message message_of(const diagnostic& d) const;
    void add_comment_lines(std::vector<source_token>& tokens) const;

    std::string text_;
    std::int64_t version_;
    line_index lines_;
    document_analysis analysis_;
    mutable std::optional<fix_checker> fixes_;
};
