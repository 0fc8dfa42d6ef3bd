// The symbol map: one line per label, its address and its name.
#pragma once

#include <cstddef>
#include <string>

#include "output/pieces.h"

/// Writes one line per label, "XXXX name", by address, to `out`.
void put_symbols(piece_buffer& out);

/// One line per label, "XXXX name": the address that stands, in upper-case
/// hex of at least four digits, sorted by address, then by definition.
std::string make_symbol_map();

/// About the size of the symbol map.
std::size_t expected_symbol_map_size();

/// What make_symbol_map() gives, handed to `sink` in pieces of about a
/// megabyte, in order.
void write_symbol_map(const content_sink& sink);
