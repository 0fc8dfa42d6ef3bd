// The protocol's JSON for what the server's features answer (lsp/features.h,
// lsp/word_fields.h, lsp/formatting.h): byte offsets of the document become
// (line, character) positions in the agreed encoding, and this server's
// kinds become the protocol's numbers and names, which are written here
// and nowhere else.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lsp/document.h"
#include "lsp/features.h"
#include "lsp/positions.h"
#include "lsp/word_fields.h"

namespace to_proto {

/// What every conversion needs: the document the byte ranges are in, the
/// agreed encoding of positions, the document's URI (for locations and
/// edits) and whether the client takes diagnostics' relatedInformation.
struct context {
    const document& doc;
    position_encoding encoding;
    std::string_view uri = {};
    bool related_information = false;
};

nlohmann::json position(const context& to, std::size_t offset);
nlohmann::json range(const context& to, byte_range range);

/// One diagnostic. Every client shows the message, so the notes go into it
/// too, a line each after the headline; a client that takes
/// relatedInformation gets them there as well.
nlohmann::json diagnostic(const context& to, const line_message& message);
/// The diagnostics of the document's last assembly (the params' "diagnostics").
nlohmann::json diagnostics(const context& to);

nlohmann::json hover(const context& to, const std::optional<hover_answer>& answer);
nlohmann::json signature_help(const std::optional<signature_answer>& answer);
nlohmann::json definition(const context& to, const std::optional<definition_place>& place);
nlohmann::json locations(const context& to, const std::optional<std::vector<byte_range>>& ranges);
nlohmann::json document_highlight(const context& to, const std::optional<std::vector<highlight>>& highlights);
nlohmann::json document_symbols(const context& to, const std::vector<document_symbol>& symbols);
/// The same, as the text that dumping it writes: made directly, since an
/// outline of 65,000 labels takes over a second as JSON objects, and the
/// editor asks for it after every change.
std::string document_symbols_text(const context& to, const std::vector<document_symbol>& symbols);
/// A plain list of items, or a CompletionList when the list was cut.
nlohmann::json completion(const context& to, const completion_list& list);
nlohmann::json prepare_rename(const context& to, const std::optional<rename_place>& place);
/// TextEdit[].
nlohmann::json text_edits(const context& to, const std::vector<text_edit>& edits);
/// A WorkspaceEdit of the document alone.
nlohmann::json workspace_edit(const context& to, const std::vector<text_edit>& edits);
nlohmann::json code_actions(const context& to, const std::vector<code_action>& actions);
nlohmann::json inlay_hints(const context& to, const std::vector<inlay_hint>& hints);

/// The numbers of a SemanticTokens' "data": five a token, relative, in
/// the legend's order of types.
std::vector<std::uint32_t> semantic_token_data(const context& to, const std::vector<semantic_token>& tokens);
nlohmann::json semantic_tokens(const context& to, const std::vector<semantic_token>& tokens);

/// The result of "assemble/wordFields": {line, address, words: [{address,
/// word, does, fields: [{name, high, low, bits, meaning, waiting}]}]}, or
/// null for a line that made no word.
nlohmann::json word_fields(const std::optional<line_words>& words);

/// The server's capabilities, in the encoding it agreed.
nlohmann::json capabilities(position_encoding encoding);

} // namespace to_proto
