#include "lsp/framing.h"

#include "common/text.h"

#include <charconv>

namespace {

/// A header block that never ends is dropped rather than kept growing.
constexpr std::size_t max_header_bytes = 64 * 1024;

/// The Content-Length of a header block, or npos when it has none that
/// is a plain number.
std::size_t content_length(std::string_view header)
{
    std::size_t length = std::string_view::npos;
    while (!header.empty()) {
        std::size_t end = header.find("\r\n");
        std::string_view field = header.substr(0, end);
        header.remove_prefix(end == std::string_view::npos ? header.size() : end + 2);
        // Bytes left over from a body whose length was wrong may stand
        // before the name: the field is still found, and the stream gets
        // back in step.
        constexpr std::string_view name = "content-length:";
        std::size_t colon = std::string_view::npos;
        for (std::size_t at = field.size() >= name.size() ? field.size() - name.size() + 1 : 0; at-- > 0;)
            if (same_ignoring_case(field.substr(at, name.size()), name)) {
                colon = at + name.size() - 1;
                break;
            }
        if (colon == std::string_view::npos)
            continue;
        std::string_view value = field.substr(colon + 1);
        while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
            value.remove_prefix(1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t'))
            value.remove_suffix(1);
        std::size_t parsed = 0;
        auto [ptr, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
        if (error != std::errc() || ptr != value.data() + value.size() || value.empty())
            return std::string_view::npos;
        length = parsed;
    }
    return length;
}

} // namespace

void message_reader::drop_awaited_message()
{
    // The message's bytes held so far (its header too) are let go, and
    // those still to come are dropped as they arrive.
    skip_ = awaited_ > pending_.size() ? awaited_ - pending_.size() : 0;
    pending_.resize(read_);
    pending_.shrink_to_fit();
    awaited_ = 0;
    dropped_ = true;
}

void message_reader::add(std::string_view bytes)
{
    const std::size_t skipped = std::min(skip_, bytes.size());
    skip_ -= skipped;
    bytes.remove_prefix(skipped);
    if (bytes.empty())
        return;
    try {
        // Towards a known body the room grows by doubling, but never past
        // the body's end, so a large document is not held in a buffer
        // twice its size; a Content-Length alone takes no room.
        const std::size_t wanted = pending_.size() + bytes.size();
        if (awaited_ > pending_.size() && wanted > pending_.capacity())
            pending_.reserve(std::min(awaited_, std::max(wanted, 2 * pending_.capacity())));
        pending_.append(bytes);
    } catch (const std::exception&) {
        // No room: the message being read is let go, and what follows it
        // in these bytes is read after it.
        if (awaited_ <= pending_.size()) {
            // The message being read is whole; these bytes are lost, and
            // the stream gets back in step at the next header.
            awaited_ = 0;
            pending_.shrink_to_fit();
            dropped_ = true;
            return;
        }
        drop_awaited_message();
        add(bytes);
    }
}

message_reader::outcome message_reader::next(std::string_view& body)
{
    if (dropped_) {
        dropped_ = false;
        return outcome::too_large;
    }
    // What was read is let go once it is most of the buffer, and the room
    // of a huge message once it is read.
    if (read_ > 0 && read_ * 2 >= pending_.size()) {
        pending_.erase(0, read_);
        read_ = 0;
        if (pending_.capacity() > (std::size_t{1} << 20) && pending_.capacity() > 4 * pending_.size())
            pending_.shrink_to_fit();
    }
    const std::string_view rest = std::string_view(pending_).substr(read_);
    const std::size_t header_end = rest.find("\r\n\r\n");
    if (header_end == std::string_view::npos) {
        if (rest.size() > max_header_bytes) {
            read_ = pending_.size();
            return outcome::bad_header;
        }
        return outcome::need_more;
    }
    const std::size_t length = content_length(rest.substr(0, header_end));
    if (length == std::string_view::npos) {
        read_ += header_end + 4;
        return outcome::bad_header;
    }
    if (length > pending_.max_size() - pending_.size()) {
        // No buffer could hold it: dropped as it arrives.
        read_ += header_end + 4;
        skip_ = length - (pending_.size() - read_);
        pending_.resize(read_);
        return outcome::too_large;
    }
    if (rest.size() - header_end - 4 < length) {
        awaited_ = read_ + header_end + 4 + length;
        return outcome::need_more;
    }
    awaited_ = 0;
    body = rest.substr(header_end + 4, length);
    read_ += header_end + 4 + length;
    return outcome::message;
}

std::string framed(std::string_view body)
{
    std::string message = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
    message.append(body);
    return message;
}
