// The assembler's process-wide state: the memory image being built, the
// address of the next word, and the number of the line being assembled.
//
// The image is written only through patch_word and emit_word, and the
// location counter moves only in reserve_words: one statement reserves all
// of its words at once, after its operands were checked.
//
// The common folder owns what every layer shares: this state, the table
// of diagnostic kinds, fatal errors, warnings, text helpers, large memory blocks, file reading and
// the hex word formatter. It includes nothing of the other folders.
#pragma once

#include <array>
#include <cstdint>

/// Words of the target machine's memory; a program may fill all of them.
inline constexpr std::uint32_t memory_words = 65536;

/// The memory image, one 16-bit word per address, all zero at the start.
extern std::array<std::uint16_t, memory_words> memory_image;

/// Address of the next word to be emitted, 0..memory_words. It is wider
/// than an address so that a program filling all of memory ends at
/// memory_words instead of wrapping to 0.
extern std::uint32_t location_counter;

/// The highest value location_counter held before it was last moved back
/// (by the extended language's .org); 0 while it never was.
extern std::uint32_t highest_location;

/// Where the image ends: past the highest word reserved.
inline std::uint32_t image_end()
{
    return location_counter > highest_location ? location_counter : highest_location;
}

/// Number of the line being assembled, counting from 1 (64-bit so that no
/// source, however long, makes it overflow).
extern std::int64_t line_number;

/// Clears the memory image, the location counter and the line number.
void reset_common_state();

/// Ends the run with the memory-size message (made in fatal.cpp, beside
/// the other messages: the state knows none).
[[noreturn]] void program_too_large();

/// Reserves the next `words` words for one statement and returns the
/// address of the first; location_counter moves past them. Ends the run
/// with the memory-size message, reserving nothing, unless all of them fit
/// below memory_words.
inline std::uint32_t reserve_words(std::uint32_t words)
{
    const std::uint32_t start = location_counter;
    if (start + words > memory_words)
        program_too_large();
    location_counter = start + words;
    return start;
}

/// Stores `word` at `address`, a word that a statement reserved.
inline void patch_word(std::uint32_t address, std::uint16_t word)
{
    memory_image[address] = word;
}

/// Reserves the next word and stores `word` in it.
inline void emit_word(std::uint16_t word)
{
    patch_word(reserve_words(1), word);
}
