// Text formed in place in pieces of a megabyte, handed to a sink as each
// fills: the listing and the symbol map are formed this way, so an output
// of any size takes no more memory than a piece or two.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "common/hex.h"
#include "output/output_file.h"

/// Bytes gathered before they are handed on: large enough that a piece
/// costs one write call per megabyte, small enough to stay in the cache.
constexpr std::size_t piece_bytes = std::size_t{1} << 20;

/// Text handed to a sink in pieces: rows are formed in place in a piece of
/// piece_bytes, which goes to the sink whenever the next row might not
/// fit, so an output of any size takes no more memory than that (and the
/// piece the sink may still be writing).
class piece_buffer {
public:
    explicit piece_buffer(const content_sink& sink) : sink_(sink) { start_piece(); }

    /// Room for `bytes` (at most piece_bytes) at the returned position;
    /// what is written there is kept by advance_to.
    char* room(std::size_t bytes)
    {
        if (static_cast<std::size_t>(limit_ - end_) < bytes)
            hand_over();
        return end_;
    }
    void advance_to(char* end) { end_ = end; }

    /// Appends `text`, of any length.
    void append(std::string_view text)
    {
        while (!text.empty()) {
            const std::size_t part = std::min(text.size(), piece_bytes);
            char* at = room(part);
            std::memcpy(at, text.data(), part);
            advance_to(at + part);
            text.remove_prefix(part);
        }
    }

    /// Hands what is gathered to the sink.
    void hand_over()
    {
        const std::size_t used = static_cast<std::size_t>(end_ - piece_.data());
        if (used == 0)
            return;
        piece_.resize(used);
        sink_(piece_);
        start_piece();
    }

private:
    void start_piece()
    {
        piece_.resize(piece_bytes);
        end_ = piece_.data();
        limit_ = end_ + piece_bytes;
    }

    const content_sink& sink_;
    std::string piece_;
    char* end_;
    const char* limit_;
};

/// A sink that appends every piece to `text`.
inline content_sink appending_to(std::string& text)
{
    return [&text](std::string& piece) { text.append(piece); };
}

/// Writes `address` in hex with `digits` digits (4, or 5 for 10000, the
/// address of a label after a full memory) at `out`.
inline void put_address(char* out, std::uint32_t address, std::size_t digits)
{
    if (digits == 5)
        *out++ = address > 0xFFFF ? '1' : '0';
    put_hex_word(out, static_cast<std::uint16_t>(address));
}

inline std::size_t address_digits(std::uint32_t address)
{
    return address > 0xFFFF ? 5 : 4;
}
