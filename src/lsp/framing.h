// The base protocol's framing: each message is a header block ("Name:
// value" lines ending in CRLF, then an empty line) whose Content-Length
// gives the bytes of the JSON body that follows.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// Cuts a byte stream into message bodies, as bytes arrive.
class message_reader {
public:
    /// One step's outcome.
    enum class outcome { message, bad_header, need_more };

    /// Adds bytes to what waits to be read.
    void add(std::string_view bytes) { pending_.append(bytes); }

    /// Takes the next body (message): `body` views it, until the next
    /// call to add or next. Or drops a header block that has no usable
    /// Content-Length (bad_header), or says that more bytes are needed.
    outcome next(std::string_view& body);

private:
    std::string pending_;
    std::size_t read_ = 0; // bytes of pending_ already taken
};

/// The message `body` with its header.
std::string framed(std::string_view body);
