// The symbol map, and the symbol table at the end of a listing.
#include "output/symbol_map.h"

#include "common/hex.h"
#include "common/memory.h"
#include "labels/labels.h"
#include "labels/symbols.h"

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
    // The extended language's constants, after the labels: the value in
    // hexadecimal as addresses are shown (with a sign when negative),
    // marked as a constant.
    for_each_constant([&](std::string_view name, const constant_info& info) {
        const std::uint32_t magnitude =
            info.value < 0 ? 0u - static_cast<std::uint32_t>(info.value) : static_cast<std::uint32_t>(info.value);
        std::string line = info.value < 0 ? "-" : "";
        if (magnitude > 0xFFFF)
            line += hex_word(static_cast<std::uint16_t>(magnitude >> 16));
        ((line += hex_word(static_cast<std::uint16_t>(magnitude))) += ' ') += name;
        line += " (constant)\n";
        out.append(line);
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
