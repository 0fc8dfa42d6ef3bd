// The listing: what a run made, shown beside the source.
//
// While a source is assembled with a listing asked for, the address where
// each line starts is noted; the listing itself is made only after the last
// line, from the source text and the finished memory image, so that every
// word a later label completed is shown as it ends up. Either is made whole
// in memory or handed to a sink piece by piece, by the one code that forms
// the rows, so an output file and a text in memory cannot differ.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "output/output_file.h"
#include "output/symbol_map.h"

namespace listing_detail {
extern bool enabled;
extern bool extended;
void note(std::uint32_t address);
} // namespace listing_detail

/// True while lines are noted.
inline bool listing_enabled() { return listing_detail::enabled; }

/// Starts noting lines (or not) and forgets any noted before; a listing of
/// the extended language (`extended`) says so in a header line.
void start_listing(bool enabled, bool extended = false);

/// Notes that the next line starts at `address`.
inline void note_line_start(std::uint32_t address)
{
    if (listing_detail::enabled)
        listing_detail::note(address);
}

/// Notes the words the line noted last wrote, from `first_word` to `end`:
/// the extended language's lines, which .org may move between.
void note_line_words(std::uint32_t first_word, std::uint32_t end);

/// Notes a line of an included file, shown after the line noted last:
/// its file, its number there, its text and the words it wrote.
void note_included_line(std::string_view file, std::int64_t line, std::string_view text, std::uint32_t first_word,
                        std::uint32_t end);

/// The mark of a line that shows no address (blank, or only a comment).
inline constexpr std::uint32_t no_address = 0xFFFFFFFF;

/// Where one source line went, as its listing rows were formed: an editor
/// traces a line to its rows and words with these, never by reading the
/// listing's text back.
struct listed_line {
    std::uint32_t address; // of its first word, or no_address
    std::uint32_t words;   // how many it made
    std::uint32_t row;     // its first listing row, from 0
    std::uint32_t rows;    // how many rows it takes
};

/// The listing of `source`, the text whose lines were noted: one row per
/// line (line number, address, up to three words, the source text with its
/// tabs expanded), further rows for the rest of a line's words, then the
/// symbol table: `symbol_map` when it was made already (make_symbol_map),
/// or made here. With `lines`, each line's place is appended to it too.
std::string make_listing(std::string_view source, const std::string* symbol_map = nullptr,
                         std::vector<listed_line>* lines = nullptr);

/// About the size of the listing of `source` (without the widening of
/// tabs).
std::size_t expected_listing_size(std::string_view source);

/// What make_listing(source) gives, handed to `sink` in pieces of about
/// a megabyte, in order.
void write_listing(std::string_view source, const content_sink& sink);

/// Frees what was noted.
void end_listing();
