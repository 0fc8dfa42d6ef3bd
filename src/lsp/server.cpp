#include "lsp/server.h"

#include <cctype>
#include <new>
#include <optional>
#include <stdexcept>

#include "lsp/features.h"
#include "lsp/formatting.h"
#include "lsp/to_proto.h"
#include "lsp/word_fields.h"

using nlohmann::json;

#ifndef ASSEMBLE_VERSION
#define ASSEMBLE_VERSION "1.0"
#endif

namespace {

/// What a request's result is while its text waits in prepared_result_: a
/// string no result of ours holds.
constexpr std::string_view prepared_result_mark = "\u0001assemble-lsp: prepared result\u0001";

json error_response(const json& id, int code, std::string message)
{
    return {{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", std::move(message)}}}};
}

/// A member of `object` of the given type, or InvalidParams naming it.
const json& member(const json& object, const char* name, json::value_t type)
{
    if (!object.is_object())
        throw invalid_params_error("params must be an object");
    auto found = object.find(name);
    const bool right_type = found != object.end()
                            && (found->type() == type
                                || (type == json::value_t::number_integer && found->is_number_unsigned()));
    if (!right_type)
        throw invalid_params_error(std::string("'") + name + "' is missing or of the wrong type");
    return *found;
}

std::uint32_t position_field(const json& position, const char* name)
{
    const json& value = member(position, name, json::value_t::number_integer);
    if (value.is_number_unsigned())
        return value.get<std::uint64_t>() > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(value.get<std::uint64_t>());
    const std::int64_t signed_value = value.get<std::int64_t>();
    if (signed_value < 0)
        throw invalid_params_error(std::string("'") + name + "' must not be negative");
    return static_cast<std::uint32_t>(std::min<std::int64_t>(signed_value, 0xFFFFFFFF));
}

text_position position_of(const json& position)
{
    return {position_field(position, "line"), position_field(position, "character")};
}

const std::string& uri_of(const json& params)
{
    return member(member(params, "textDocument", json::value_t::object), "uri", json::value_t::string)
        .get_ref<const std::string&>();
}

/// Containers nested deeper than this in a message are not kept: the
/// message is refused, and no deep value is ever copied or walked (each
/// of those steps recurses).
constexpr std::size_t max_nesting = 256;

/// Builds a message's value as the library's own parser does, but moves
/// each string out of the parser instead of copying it, so that the text
/// of a large document is held once. What lies deeper than max_nesting is
/// read and dropped, and too_deep() says so.
class moving_dom_builder {
public:
    explicit moving_dom_builder(json& root) : root_(root) {}

    bool too_deep() const { return too_deep_; }

    bool null() { return add(nullptr) != nullptr; }
    bool boolean(bool value) { return add(value) != nullptr; }
    bool number_integer(json::number_integer_t value) { return add(value) != nullptr; }
    bool number_unsigned(json::number_unsigned_t value) { return add(value) != nullptr; }
    bool number_float(json::number_float_t value, const json::string_t&) { return add(value) != nullptr; }
    bool string(json::string_t& value) { return add(std::move(value)) != nullptr; }
    bool binary(json::binary_t& value) { return add(json::binary(std::move(value))) != nullptr; }
    bool start_object(std::size_t) { return open(json::object()); }
    bool key(json::string_t& name)
    {
        if (dropped_depth_ == 0)
            member_ = &(*open_.back())[std::move(name)];
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(json::array()); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

private:
    bool open(json container)
    {
        if (dropped_depth_ > 0 || open_.size() >= max_nesting) {
            ++dropped_depth_;
            too_deep_ = true;
            return true;
        }
        open_.push_back(add(std::move(container)));
        return true;
    }

    bool close()
    {
        if (dropped_depth_ > 0)
            --dropped_depth_;
        else
            open_.pop_back();
        return true;
    }

    /// Puts `value` where the next value goes; gives back where it went
    /// (a dropped value goes nowhere, which is no failure).
    json* add(json value)
    {
        if (dropped_depth_ > 0)
            return &root_;
        if (open_.empty()) {
            root_ = std::move(value);
            return &root_;
        }
        json& container = *open_.back();
        if (container.is_array()) {
            container.push_back(std::move(value));
            return &container.back();
        }
        *member_ = std::move(value);
        return member_;
    }

    json& root_;
    std::vector<json*> open_;       // the containers not yet closed, innermost last
    json* member_ = nullptr;        // the member whose key was read last
    std::size_t dropped_depth_ = 0; // containers open below max_nesting
    bool too_deep_ = false;
};

} // namespace

language_server::language_server(trace log) : log_(std::move(log)) {}

std::string language_server::receive(std::string_view bytes)
{
    std::string bytes_out;
    receive(bytes, [&bytes_out](std::string_view message) {
        bytes_out += message;
        return true;
    });
    return bytes_out;
}

bool language_server::receive(std::string_view bytes, const sender& send)
{
    reader_.add(bytes);
    // Every whole message of the input first (an empty body stands for a
    // broken one), so that a request the client cancelled among them, or
    // one on a document that a later message of them changes, is answered
    // at once rather than worked out: while a large document's outline is
    // made, an editor sends the next change and cancels what it made stale.
    // A cancellation or a change is read here, once: its handling below
    // takes the message as read (a change may hold a megabyte of text).
    struct received {
        message_reader::outcome outcome;
        std::string body;
        std::optional<json> read;
    };
    std::vector<received> messages;
    std::string_view body;
    for (message_reader::outcome outcome; (outcome = reader_.next(body)) != message_reader::outcome::need_more;) {
        messages.push_back({outcome, outcome == message_reader::outcome::message ? std::string(body) : std::string(), {}});
        if (outcome != message_reader::outcome::message)
            continue;
        const bool cancel = body.find("\"$/cancelRequest\"") != std::string_view::npos;
        const bool change = body.find("\"textDocument/didChange\"") != std::string_view::npos;
        if (!cancel && !change)
            continue;
        json message;
        if (!read_message(body, message))
            continue;
        const json& read = messages.back().read.emplace(std::move(message));
        if (!read.is_object() || !read.contains("params") || !read["params"].is_object())
            continue;
        const json& message_read = read;
        const json& params = message_read["params"];
        const std::string method = message_read.contains("method") && message_read["method"].is_string()
                                       ? message_read["method"].get<std::string>()
                                       : "";
        if (method == "$/cancelRequest" && params.contains("id"))
            cancelled_.push_back(params["id"]);
        if (method == "textDocument/didChange" && params.contains("textDocument") && params["textDocument"].is_object()
            && params["textDocument"].contains("uri") && params["textDocument"]["uri"].is_string())
            last_change_[params["textDocument"]["uri"].get<std::string>()] = messages.size() - 1;
    }
    bool sent = true;
    std::vector<json> out;
    for (message_index_ = 0; message_index_ < messages.size(); ++message_index_) {
        auto& [outcome, text, read] = messages[message_index_];
        if (outcome == message_reader::outcome::bad_header)
            out.push_back(error_response(nullptr, parse_error, "The header has no valid Content-Length"));
        else if (outcome == message_reader::outcome::too_large)
            out.push_back(error_response(nullptr, internal_error, "A message too large to hold was skipped"));
        else
            handle_body(text, out, read ? &*read : nullptr);
        for (const json& message : out) {
            std::string dumped = message.dump(-1, ' ', false, json::error_handler_t::replace);
            // A result made as text stands where its mark was dumped: the
            // last value of the response, "result" being its last key.
            if (!prepared_result_.empty()) {
                const std::string mark = json(prepared_result_mark).dump();
                if (const std::size_t at = dumped.rfind(mark); at != std::string::npos && message.contains("result")) {
                    dumped.replace(at, mark.size(), prepared_result_);
                    prepared_result_.clear();
                }
            }
            if (log_)
                log_("out", dumped);
            sent = sent && send(framed(dumped));
        }
        out.clear();
        prepared_result_.clear();
        if (exited_ || !sent)
            break;
    }
    cancelled_.clear();
    last_change_.clear();
    return sent;
}

bool language_server::read_message(std::string_view body, json& message)
{
    moving_dom_builder builder(message);
    return json::sax_parse(body, &builder) && !builder.too_deep();
}

void language_server::handle_body(std::string_view body, std::vector<json>& out, json* read)
{
    if (log_)
        log_("in", body);
    json parsed;
    json& message = read != nullptr ? *read : parsed;
    try {
        if (read != nullptr) {
            handle_message(message, out);
            return;
        }
        moving_dom_builder builder(message);
        if (!json::sax_parse(body, &builder)) {
            out.push_back(error_response(nullptr, parse_error, "The message is not valid JSON"));
            return;
        }
        if (builder.too_deep()) {
            // The id stands at the top, so a plain one is kept and answered;
            // a deep id is no valid id. A notification gets no answer.
            json id = nullptr;
            const bool object = message.is_object();
            const auto found = object ? message.find("id") : message.end();
            if (object && found != message.end() && (found->is_number_integer() || found->is_string()))
                id = *found;
            if (!object || found != message.end() || !message.contains("method"))
                out.push_back(error_response(id, invalid_request,
                                             "The message nests deeper than " + std::to_string(max_nesting)));
            return;
        }
        handle_message(message, out);
    } catch (const std::exception& error) {
        // Nothing a message holds may stop the server; a request still
        // gets its answer.
        if (message.is_object() && message.contains("id") && message.contains("method")
            && (message["id"].is_number_integer() || message["id"].is_string()))
            out.push_back(error_response(message["id"], internal_error, error.what()));
    }
}

void language_server::handle_message(json& message, std::vector<json>& out)
{
    const bool object = message.is_object();
    json id = nullptr;
    const bool has_id = object && message.contains("id");
    if (has_id)
        id = message["id"];
    const bool id_valid = !has_id || id.is_number_integer() || id.is_string();
    if (!object || !id_valid || !message.contains("jsonrpc") || message["jsonrpc"] != "2.0") {
        out.push_back(error_response(id_valid ? id : json(nullptr), invalid_request, "Not a JSON-RPC 2.0 message"));
        return;
    }
    if (!message.contains("method")) {
        // A response to a request of ours: the server sends none that
        // wants an answer.
        if (has_id && (message.contains("result") || message.contains("error")))
            return;
        out.push_back(error_response(id, invalid_request, "The message has no method"));
        return;
    }
    if (!message["method"].is_string()) {
        out.push_back(error_response(id, invalid_request, "The method must be a string"));
        return;
    }
    const std::string& method = message["method"].get_ref<const std::string&>();
    json no_params = json::object();
    json& params = message.contains("params") ? message["params"] : no_params;
    if (!params.is_object() && !params.is_array()) {
        if (has_id)
            out.push_back(error_response(id, invalid_request, "params must be an object or an array"));
        return;
    }
    if (!has_id) {
        try {
            handle_notification(method, params, out);
        } catch (const std::exception&) {
            // A notification gets no answer, even a bad one.
        }
        return;
    }
    if (!initialized_ && method != "initialize") {
        out.push_back(error_response(id, server_not_initialized, "The server is not initialized"));
        return;
    }
    if (shut_down_) {
        out.push_back(error_response(id, invalid_request, "The server is shut down"));
        return;
    }
    if (std::find(cancelled_.begin(), cancelled_.end(), id) != cancelled_.end()) {
        out.push_back(error_response(id, request_cancelled, "The request was cancelled"));
        return;
    }
    if (params.is_object() && params.contains("textDocument") && params["textDocument"].is_object()
        && params["textDocument"].contains("uri") && params["textDocument"]["uri"].is_string()) {
        const auto changed = last_change_.find(params["textDocument"]["uri"].get_ref<const std::string&>());
        if (changed != last_change_.end() && changed->second > message_index_) {
            out.push_back(error_response(id, content_modified, "The document changed after the request"));
            return;
        }
    }
    try {
        json result = handle_request(method, params);
        out.push_back({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
    } catch (const invalid_params_error& error) {
        out.push_back(error_response(id, invalid_params, error.what()));
    } catch (const request_refused& error) {
        out.push_back(error_response(id, request_failed, error.what()));
    } catch (const std::out_of_range& error) {
        out.push_back(error_response(id, method_not_found, error.what()));
    } catch (const json::exception& error) {
        out.push_back(error_response(id, invalid_params, error.what()));
    } catch (const std::bad_alloc&) {
        out.push_back(error_response(id, internal_error, "Out of memory"));
    }
}

namespace {

/// The setting "extended" of `options` (initializationOptions, or the
/// settings of workspace/didChangeConfiguration: {"extended": true} or
/// {"assemble": {"extended": true}}), when it holds one.
std::optional<bool> extended_setting(const json& options)
{
    if (!options.is_object())
        return std::nullopt;
    if (options.contains("extended") && options["extended"].is_boolean())
        return options["extended"].get<bool>();
    if (options.contains("assemble"))
        return extended_setting(options["assemble"]);
    return std::nullopt;
}

/// The file a "file://" URI names (its %XX escapes decoded), or empty.
std::string path_of_uri(const std::string& uri)
{
    constexpr std::string_view scheme = "file://";
    if (uri.compare(0, scheme.size(), scheme) != 0)
        return {};
    std::string path;
    for (std::size_t i = scheme.size(); i < uri.size(); ++i) {
        if (uri[i] == '%' && i + 2 < uri.size() && std::isxdigit(static_cast<unsigned char>(uri[i + 1]))
            && std::isxdigit(static_cast<unsigned char>(uri[i + 2]))) {
            path += static_cast<char>(std::stoi(uri.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            path += uri[i];
        }
    }
    return path;
}

} // namespace

void language_server::assemble(const std::string& uri, document& doc)
{
    assembly_options options = assembly_options_;
    options.extended = extended_;
    doc.assemble(options, path_of_uri(uri));
}

json language_server::initialize(const json& params)
{
    if (initialized_)
        throw invalid_params_error("initialize was sent already");
    encoding_ = position_encoding::utf16;
    // The first encoding the client offers that the server knows, in the
    // client's order of preference; UTF-16 when it names none.
    if (params.is_object() && params.contains("capabilities") && params["capabilities"].is_object()) {
        const json& capabilities = params["capabilities"];
        if (capabilities.contains("general") && capabilities["general"].is_object()
            && capabilities["general"].contains("positionEncodings")
            && capabilities["general"]["positionEncodings"].is_array()) {
            for (const json& offered : capabilities["general"]["positionEncodings"]) {
                if (offered == "utf-8") {
                    encoding_ = position_encoding::utf8;
                    break;
                }
                if (offered == "utf-16")
                    break;
            }
        }
    }
    related_information_ = false;
    if (params.is_object() && params.contains("capabilities")) {
        const json& capabilities = params["capabilities"];
        const json::json_pointer path("/textDocument/publishDiagnostics/relatedInformation");
        related_information_ = capabilities.is_object() && capabilities.contains(path) && capabilities[path] == true;
    }
    if (params.is_object() && params.contains("initializationOptions"))
        extended_ = extended_setting(params["initializationOptions"]).value_or(false);
    initialized_ = true;
    return {{"capabilities", to_proto::capabilities(encoding_)},
            {"serverInfo", {{"name", "assemble-lsp"}, {"version", ASSEMBLE_VERSION}}}};
}

void language_server::set_assembly_options(const assembly_options& options, std::vector<json>& out)
{
    assembly_options_ = options;
    assembly_options_.warnings = true;
    extended_ = options.extended;
    for (auto& [uri, doc] : documents_) {
        assemble(uri, doc);
        publish(uri, doc, out);
    }
}

const document* language_server::find_document(const std::string& uri) const
{
    auto found = documents_.find(uri);
    return found == documents_.end() ? nullptr : &found->second;
}

document& language_server::document_for(const json& params)
{
    const std::string& uri = uri_of(params);
    auto found = documents_.find(uri);
    if (found == documents_.end())
        throw invalid_params_error("The document " + uri + " is not open");
    return found->second;
}

std::size_t language_server::offset_for(const document& doc, const json& params) const
{
    return doc.lines().offset_of(doc.text(), position_of(member(params, "position", json::value_t::object)), encoding_);
}

void language_server::publish(const std::string& uri, const document& doc, std::vector<json>& out)
{
    out.push_back({{"jsonrpc", "2.0"},
                   {"method", "textDocument/publishDiagnostics"},
                   {"params", {{"uri", uri}, {"version", doc.version()}, {"diagnostics", to_proto::diagnostics({doc, encoding_, uri, related_information_})}}}});
}

json language_server::handle_request(const std::string& method, const json& params)
{
    if (method == "initialize")
        return initialize(params);
    if (method == "shutdown") {
        shut_down_ = true;
        return nullptr;
    }
    if (method == "textDocument/semanticTokens/full") {
        const document& doc = document_for(params);
        return to_proto::semantic_tokens({doc, encoding_}, semantic_tokens(doc));
    }
    if (method == "textDocument/documentSymbol") {
        const document& doc = document_for(params);
        prepared_result_ = to_proto::document_symbols_text({doc, encoding_}, document_symbols(doc));
        return prepared_result_mark;
    }
    if (method == "textDocument/formatting") {
        const document& doc = document_for(params);
        return to_proto::text_edits({doc, encoding_}, layout_edits(doc, 0, doc.lines().line_count()));
    }
    if (method == "textDocument/rangeFormatting") {
        const document& doc = document_for(params);
        const json& range = member(params, "range", json::value_t::object);
        const text_position start = position_of(member(range, "start", json::value_t::object));
        const text_position end = position_of(member(range, "end", json::value_t::object));
        const std::uint32_t first = std::min(start.line, end.line);
        std::uint32_t last = std::max(start.line, end.line);
        // A range that ends at the start of a line (whole lines selected)
        // leaves that line out.
        const text_position& later = start.line < end.line ? end : start;
        if (last > first && later.character == 0)
            --last;
        return to_proto::text_edits({doc, encoding_}, layout_edits(doc, first, last));
    }
    if (method == "textDocument/inlayHint" || method == "textDocument/codeAction") {
        const document& doc = document_for(params);
        const json& range = member(params, "range", json::value_t::object);
        const std::size_t start = doc.lines().offset_of(doc.text(), position_of(member(range, "start", json::value_t::object)), encoding_);
        const std::size_t end = doc.lines().offset_of(doc.text(), position_of(member(range, "end", json::value_t::object)), encoding_);
        const to_proto::context to{doc, encoding_, uri_of(params), related_information_};
        if (method == "textDocument/inlayHint")
            return to_proto::inlay_hints(to, inlay_hints(doc, std::min(start, end), std::max(start, end)));
        return to_proto::code_actions(to, code_actions(doc, std::min(start, end), std::max(start, end)));
    }
    // The requests about one position of a document.
    struct at_position {
        const document& doc;
        std::size_t offset;
        to_proto::context to;
    };
    auto position_request = [&]() -> at_position {
        const document& doc = document_for(params);
        return {doc, offset_for(doc, params), {doc, encoding_, uri_of(params), related_information_}};
    };
    if (method == "textDocument/hover") {
        const at_position at = position_request();
        return to_proto::hover(at.to, hover(at.doc, at.offset));
    }
    if (method == "textDocument/signatureHelp") {
        const at_position at = position_request();
        return to_proto::signature_help(signature_help(at.doc, at.offset));
    }
    if (method == "textDocument/definition") {
        const at_position at = position_request();
        return to_proto::definition(at.to, definition(at.doc, at.offset));
    }
    if (method == "textDocument/references") {
        const at_position at = position_request();
        bool declaration = true;
        if (params.contains("context") && params["context"].is_object() && params["context"].contains("includeDeclaration"))
            declaration = member(params["context"], "includeDeclaration", json::value_t::boolean).get<bool>();
        return to_proto::locations(at.to, references(at.doc, at.offset, declaration));
    }
    if (method == "textDocument/documentHighlight") {
        const at_position at = position_request();
        return to_proto::document_highlight(at.to, document_highlight(at.doc, at.offset));
    }
    if (method == "textDocument/completion") {
        const at_position at = position_request();
        return to_proto::completion(at.to, completion(at.doc, at.offset));
    }
    if (method == "textDocument/prepareRename") {
        const at_position at = position_request();
        return to_proto::prepare_rename(at.to, prepare_rename(at.doc, at.offset));
    }
    if (method == "textDocument/rename") {
        const document& doc = document_for(params);
        const std::string& name = member(params, "newName", json::value_t::string).get_ref<const std::string&>();
        const at_position at = position_request();
        return to_proto::workspace_edit(at.to, rename(doc, at.offset, name));
    }
    if (method == "assemble/wordFields") {
        // The fields of the words of the statement on the position's line.
        const at_position at = position_request();
        return to_proto::word_fields(words_on_line(at.doc, static_cast<std::uint32_t>(at.doc.lines().line_of(at.offset))));
    }
    throw std::out_of_range("Unknown method " + method);
}

void language_server::handle_notification(const std::string& method, json& params, std::vector<json>& out)
{
    if (method == "exit") {
        exited_ = true;
        return;
    }
    if (!initialized_ || shut_down_)
        return;
    if (method == "textDocument/didOpen") {
        const json& item = member(params, "textDocument", json::value_t::object);
        const std::string& uri = member(item, "uri", json::value_t::string).get_ref<const std::string&>();
        // The text is taken out of the message, not copied: it may be large.
        std::string text = std::move(const_cast<json&>(member(item, "text", json::value_t::string)).get_ref<std::string&>());
        std::int64_t version = 0;
        if (item.contains("version") && item["version"].is_number_integer())
            version = item["version"].get<std::int64_t>();
        documents_.erase(uri);
        document& doc = documents_.emplace(uri, document(std::move(text), version)).first->second;
        assemble(uri, doc);
        publish(uri, doc, out);
        return;
    }
    if (method == "textDocument/didChange") {
        document& doc = document_for(params);
        const json& changes = member(params, "contentChanges", json::value_t::array);
        // All of a batch or none: every change is checked before the first
        // is made, so a bad one leaves the text and its analysis as they were.
        struct checked_change {
            json* text;
            bool ranged;
            text_position start, end;
        };
        std::vector<checked_change> batch;
        batch.reserve(changes.size());
        for (const json& change : changes) {
            checked_change checked{const_cast<json*>(&member(change, "text", json::value_t::string)), false, {}, {}};
            if (change.contains("range")) {
                const json& range = member(change, "range", json::value_t::object);
                checked.ranged = true;
                checked.start = position_of(member(range, "start", json::value_t::object));
                checked.end = position_of(member(range, "end", json::value_t::object));
            }
            batch.push_back(checked);
        }
        const json& identifier = params["textDocument"];
        const bool has_version = identifier.contains("version") && identifier["version"].is_number_integer();
        try {
            for (const checked_change& change : batch) {
                std::string& text = change.text->get_ref<std::string&>();
                if (change.ranged)
                    doc.edit(change.start, change.end, text, encoding_);
                else
                    doc.replace(std::move(text));
            }
        } catch (...) {
            // Stopped midway (no memory): the analysis is still made from
            // the text the document now has, never left from an older one.
            assemble(uri_of(params), doc);
            throw;
        }
        if (has_version)
            doc.set_version(identifier["version"].get<std::int64_t>());
        assemble(uri_of(params), doc);
        publish(uri_of(params), doc, out);
        return;
    }
    if (method == "workspace/didChangeConfiguration") {
        // The language level may change: every open document is read again.
        const std::optional<bool> extended =
            params.is_object() && params.contains("settings") ? extended_setting(params["settings"]) : std::nullopt;
        if (extended && *extended != extended_) {
            extended_ = *extended;
            for (auto& [uri, doc] : documents_) {
                assemble(uri, doc);
                publish(uri, doc, out);
            }
        }
        return;
    }
    if (method == "textDocument/didClose") {
        const std::string uri = uri_of(params);
        if (documents_.erase(uri) > 0)
            out.push_back({{"jsonrpc", "2.0"},
                           {"method", "textDocument/publishDiagnostics"},
                           {"params", {{"uri", uri}, {"diagnostics", json::array()}}}});
        return;
    }
    // initialized, $/ notifications and any other notification: nothing to do.
}
