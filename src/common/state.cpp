#include "common/state.h"

#include "common/fatal.h"

std::array<std::uint16_t, memory_words> memory_image{};
std::uint32_t location_counter = 0;
std::int64_t line_number = 0;

void reset_common_state()
{
    memory_image.fill(0);
    location_counter = 0;
    line_number = 0;
}

void program_too_large()
{
    fatal_error("Line %d: Program does not fit in memory of 65536 words\n", {line_number});
}
