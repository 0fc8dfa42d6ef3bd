#include "common/state.h"

#include <algorithm>

std::array<std::uint16_t, memory_words> memory_image{};
std::uint32_t location_counter = 0;
std::uint32_t highest_location = 0;
std::int64_t line_number = 0;

void reset_common_state()
{
    // Words are written only below image_end(): only those are cleared,
    // none at all before the first run.
    std::fill_n(memory_image.begin(), image_end(), std::uint16_t{0});
    location_counter = 0;
    highest_location = 0;
    line_number = 0;
}
