// The assembler's process-wide state: the memory image being built, the
// address of the next word, and the number of the line being assembled.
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

/// Number of the line being assembled, counting from 1 (64-bit so that no
/// source, however long, makes it overflow).
extern std::int64_t line_number;

/// Clears the memory image, the location counter and the line number.
void reset_common_state();

/// Ends the run with the memory-size message unless `words` more words fit
/// below memory_words from location_counter on.
void require_room(std::uint32_t words);
