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
    enum class outcome { message, bad_header, too_large, need_more };

    /// Adds bytes to what waits to be read. Room is taken only as bytes
    /// arrive; when a message's bytes cannot be held, the message is let
    /// go (its bytes still to come are dropped as they arrive) and the
    /// next call to next() says so. Never throws.
    void add(std::string_view bytes);

    /// Takes the next body (message): `body` views it, until the next
    /// call to add or next. Or drops a header block that has no usable
    /// Content-Length (bad_header), or reports a message let go since it
    /// could not be held (too_large), or says that more bytes are needed.
    outcome next(std::string_view& body);

private:
    void drop_awaited_message();

    std::string pending_;
    std::size_t read_ = 0;    // bytes of pending_ already taken
    std::size_t awaited_ = 0; // size pending_ needs for the message being read; 0 when unknown
    std::size_t skip_ = 0;    // bytes still to come of a message let go
    bool dropped_ = false;    // a message was let go and not yet reported
};

/// The message `body` with its header.
std::string framed(std::string_view body);
