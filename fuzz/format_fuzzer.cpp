// Feeds arbitrary bytes as a source to the formatter and checks that the
// layout keeps its property (tests/layout_property.h): the same program,
// laid out again unchanged, every comment kept, no line lost.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "../tests/layout_property.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!layout_complaint(std::string_view(reinterpret_cast<const char*>(data), size)).empty())
        std::abort();
    return 0;
}
