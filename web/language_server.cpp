// The language server's message handler, built for the page's Web Worker.
//
// The worker hands over one message body at a time (no framing: postMessage
// keeps messages apart) and reads back the messages to send, one a line.
// A message as dumped holds no raw line feed, so a line feed parts them.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <emscripten/emscripten.h>

#include "lsp/server.h"

namespace {

language_server server;
std::string replies;

} // namespace

extern "C" {

/// Handles the message body of `size` bytes at `body`; returns the messages
/// to send, each a line, valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* language_server_handle(const char* body, std::size_t size)
{
    std::vector<nlohmann::json> out;
    server.handle_body(std::string_view(body, size), out);
    replies.clear();
    for (const nlohmann::json& message : out) {
        replies += message.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        replies += '\n';
    }
    return replies.c_str();
}

/// The length in bytes of what the last call returned.
EMSCRIPTEN_KEEPALIVE std::size_t language_server_reply_size() { return replies.size(); }

} // extern "C"
