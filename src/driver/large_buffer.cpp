#include "driver/large_buffer.h"

#include <cstdint>
#if defined(__linux__)
#include <sys/mman.h>
#endif

std::string string_with_room(std::size_t capacity)
{
    std::string text;
    text.reserve(capacity);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::size_t huge_page_bytes = std::size_t{2} << 20;
    // Only whole huge pages inside the untouched allocation; a refusal
    // leaves small pages, which work as well, only slower.
    if (capacity >= 2 * huge_page_bytes) {
        const auto start = reinterpret_cast<std::uintptr_t>(text.data());
        const std::uintptr_t first = (start + huge_page_bytes - 1) & ~(huge_page_bytes - 1);
        const std::uintptr_t last = (start + capacity) & ~(huge_page_bytes - 1);
        if (last > first)
            ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#endif
    return text;
}
