// The symbol map, and the symbol table at the end of a listing.
#include "output/symbol_map.h"

#include "common/memory.h"
#include "labels/labels.h"

namespace {

/// Bytes of a symbol line besides the name: address, space, line feed.
constexpr std::size_t symbol_line_extra = 7;

} // namespace

// Labels are defined at the location counter, which never goes back, so
// the order of definition is already the order of address.
void put_symbols(piece_buffer& out)
{
    for_each_label([&](std::string_view name, std::uint32_t address) {
        const std::size_t digits = address_digits(address);
        // A line of a common name is formed with one room check and one
        // copy; a name too long for a piece is appended in parts.
        const bool fits = name.size() <= piece_bytes / 2;
        char* at = out.room(digits + 1 + (fits ? name.size() + 1 : 0));
        put_address(at, address, digits);
        at[digits] = ' ';
        at += digits + 1;
        if (fits) {
            std::memcpy(at, name.data(), name.size());
            at += name.size();
        } else {
            out.advance_to(at);
            out.append(name);
            at = out.room(1);
        }
        *at = '\n';
        out.advance_to(at + 1);
    });
}

std::size_t expected_symbol_map_size()
{
    return room_for_labels(symbol_line_extra);
}

std::string make_symbol_map()
{
    std::string text = string_with_room(expected_symbol_map_size());
    const content_sink sink = appending_to(text);
    piece_buffer out(sink);
    put_symbols(out);
    out.hand_over();
    return text;
}

void write_symbol_map(const content_sink& sink)
{
    piece_buffer out(sink);
    put_symbols(out);
    out.hand_over();
}
