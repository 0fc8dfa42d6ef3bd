// What the server answers about one document, each as the protocol's
// result object. A request the document cannot answer gets null (or an
// empty list), as the protocol says; a refusal throws request_refused.
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lsp/document.h"
#include "lsp/positions.h"

/// A request understood but refused (RequestFailed), with its reason.
struct request_refused : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// A protocol position or range, in the agreed encoding.
nlohmann::json position_json(const document& doc, std::size_t offset, position_encoding encoding);
nlohmann::json range_json(const document& doc, std::size_t start, std::size_t end, position_encoding encoding);

/// The diagnostics of the last assembly (the params' "diagnostics"). The
/// notes go in as relatedInformation where the client takes it
/// (`related_information`), otherwise in the message, a line each.
nlohmann::json diagnostics(const document& doc, const std::string& uri, bool related_information,
                           position_encoding encoding);

/// One diagnostic, as diagnostics() gives it.
nlohmann::json diagnostic_json(const document& doc, const std::string& uri, const line_message& message,
                               bool related_information, position_encoding encoding);

nlohmann::json hover(const document& doc, std::size_t offset, position_encoding encoding);

/// The form of the statement whose operands are being typed at `offset`,
/// its operand there active (`addi rA, rB, value`); null elsewhere.
nlohmann::json signature_help(const document& doc, std::size_t offset);
nlohmann::json definition(const document& doc, const std::string& uri, std::size_t offset, position_encoding encoding);
nlohmann::json references(const document& doc, const std::string& uri, std::size_t offset, bool include_declaration,
                          position_encoding encoding);
nlohmann::json document_highlight(const document& doc, std::size_t offset, position_encoding encoding);
nlohmann::json document_symbols(const document& doc, position_encoding encoding);
nlohmann::json completion(const document& doc, std::size_t offset, position_encoding encoding);
nlohmann::json prepare_rename(const document& doc, std::size_t offset, position_encoding encoding);
nlohmann::json rename(const document& doc, const std::string& uri, std::size_t offset, const std::string& new_name,
                      position_encoding encoding);
/// Quick fixes for the messages on the lines of [start, end].
nlohmann::json code_actions(const document& doc, const std::string& uri, std::size_t start, std::size_t end,
                            bool related_information, position_encoding encoding);
nlohmann::json inlay_hints(const document& doc, std::size_t start, std::size_t end, position_encoding encoding);
nlohmann::json semantic_tokens(const document& doc, position_encoding encoding);
/// The numbers of semantic_tokens' "data": five a token, relative, as the
/// protocol encodes them.
std::vector<std::uint32_t> semantic_token_data(const document& doc, position_encoding encoding);

/// The legend of semantic_tokens, for the server's capabilities.
nlohmann::json semantic_tokens_legend();
