// Feeds arbitrary byte streams to the language server's message handler,
// in pieces of varying size, and checks what it sends back, not only the
// absence of a crash: every message it writes is framed with its exact
// length, is JSON, is JSON-RPC 2.0, and is a response (an id with a result
// or an error) or a notification. After an exit a new server takes the
// rest, as a client would start one.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lsp/server.h"

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

void check_output(std::string_view output)
{
    constexpr std::string_view prefix = "Content-Length: ";
    while (!output.empty()) {
        check(output.starts_with(prefix));
        output.remove_prefix(prefix.size());
        const std::size_t header_end = output.find("\r\n\r\n");
        check(header_end != std::string_view::npos);
        const std::size_t length = std::stoul(std::string(output.substr(0, header_end)));
        output.remove_prefix(header_end + 4);
        check(length <= output.size());
        const nlohmann::json message = nlohmann::json::parse(output.substr(0, length), nullptr, false);
        output.remove_prefix(length);
        check(message.is_object() && message.value("jsonrpc", "") == "2.0");
        const bool response = message.contains("id") && (message.contains("result") != message.contains("error"));
        const bool notification = !message.contains("id") && message.contains("method");
        check(response || notification);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    auto server = std::make_unique<language_server>();
    // The first byte sets the size of the pieces the stream arrives in.
    std::size_t piece = 4096;
    if (!input.empty()) {
        piece = 1 + static_cast<unsigned char>(input.front()) * 16;
        input.remove_prefix(1);
    }
    while (!input.empty()) {
        const std::string_view chunk = input.substr(0, piece);
        input.remove_prefix(chunk.size());
        check_output(server->receive(chunk));
        if (server->exited())
            server = std::make_unique<language_server>();
    }
    return 0;
}
