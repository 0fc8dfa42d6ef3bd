// The language server's message handler: JSON-RPC messages in, replies
// and notifications out, over the base protocol's framing. It holds the
// open documents and assembles each on every change. It never throws and
// answers every request, a malformed one with the protocol's error.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "lsp/document.h"
#include "lsp/framing.h"
#include "lsp/positions.h"

/// The protocol's error codes that the server sends.
enum rpc_error_code : int {
    parse_error = -32700,
    invalid_request = -32600,
    method_not_found = -32601,
    invalid_params = -32602,
    internal_error = -32603,
    server_not_initialized = -32002,
    request_failed = -32803,
    request_cancelled = -32800,
    content_modified = -32801,
};

class language_server {
public:
    /// Called with each message body read ("in") and written ("out").
    using trace = std::function<void(std::string_view direction, std::string_view body)>;

    explicit language_server(trace log = {});

    /// Takes bytes as they come from the client; gives back the bytes to
    /// send, every message framed.
    std::string receive(std::string_view bytes);

    /// Gives each framed message to `send` as soon as the message that
    /// asked for it is handled, so that a document's diagnostics wait for
    /// no request that came after its change. False once `send` failed.
    using sender = std::function<bool(std::string_view framed)>;
    bool receive(std::string_view bytes, const sender& send);

    /// Handles one message body; appends the messages to send. `read`,
    /// when given, is the body already read as a message.
    void handle_body(std::string_view body, std::vector<nlohmann::json>& out, nlohmann::json* read = nullptr);

    /// True once the exit notification came; the program then ends with
    /// exit_status(): 0 after a shutdown request, 1 without one.
    bool exited() const { return exited_; }
    int exit_status() const { return shut_down_ ? 0 : 1; }

    position_encoding encoding() const { return encoding_; }

    /// What each assembly makes besides the diagnostics (a host that shows
    /// the listing or the image asks for them) and its language level (as
    /// the setting "extended" sets it too); every open document is
    /// assembled again with them and its diagnostics appended to `out`.
    void set_assembly_options(const assembly_options& options, std::vector<nlohmann::json>& out);

    /// The open document `uri`, or null.
    const document* find_document(const std::string& uri) const;

private:
    void handle_message(nlohmann::json& message, std::vector<nlohmann::json>& out);
    /// Reads `body` into `message` as handle_body does; false for a body
    /// that is no JSON or nests too deep.
    static bool read_message(std::string_view body, nlohmann::json& message);
    nlohmann::json handle_request(const std::string& method, const nlohmann::json& params);
    void handle_notification(const std::string& method, nlohmann::json& params,
                             std::vector<nlohmann::json>& out);
    nlohmann::json initialize(const nlohmann::json& params);
    document& document_for(const nlohmann::json& params);
    std::size_t offset_for(const document& doc, const nlohmann::json& position) const;
    void publish(const std::string& uri, const document& doc, std::vector<nlohmann::json>& out);

    trace log_;
    message_reader reader_;
    std::vector<nlohmann::json> cancelled_; // ids of requests of the input at hand that the client cancelled
    std::map<std::string, std::size_t> last_change_; // per document, the input's last message that changes it
    // A result written as JSON text by its feature (a large outline), put in
    // place of prepared_result_mark when its response is dumped.
    std::string prepared_result_;
    std::size_t message_index_ = 0; // the message of the input being handled
    std::map<std::string, document> documents_;
    assembly_options assembly_options_ = default_document_options();
    position_encoding encoding_ = position_encoding::utf16;
    bool related_information_ = false; // the client takes diagnostics' relatedInformation
    bool extended_ = false; // the extended language: initializationOptions or the setting "extended"
    void assemble(const std::string& uri, document& doc);
    bool initialized_ = false;
    bool shut_down_ = false;
    bool exited_ = false;
};

/// Thrown by a handler for a request with bad params (InvalidParams).
struct invalid_params_error : std::runtime_error {
    using std::runtime_error::runtime_error;
};
