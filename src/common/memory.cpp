// Natively the blocks come from mmap and grow with mremap, so that the
// kernel moves pages instead of copying them. WebAssembly has no such
// calls: there a block is a zeroed heap block, grown by realloc with its
// new tail cleared.
#include "common/memory.h"

#include <cstdint>
#include <new>
#include <utility>
#ifdef __EMSCRIPTEN__
#include <cstdlib>
#include <cstring>
#else
#include <sys/mman.h>
#endif

namespace {

std::size_t whole_pages(std::size_t bytes)
{
    constexpr std::size_t page = 4096;
    return (bytes + page - 1) / page * page;
}

} // namespace

void ask_for_huge_pages([[maybe_unused]] void* data, [[maybe_unused]] std::size_t size)
{
#if !defined(__EMSCRIPTEN__) && defined(MADV_HUGEPAGE)
    // The advice covers the whole small pages of the block: for a block of
    // its own mapping that is all of it, so the mapping stays one piece
    // that mremap can still move.
    constexpr std::size_t huge_page = std::size_t{2} << 20;
    constexpr std::uintptr_t page = 4096;
    if (size < huge_page)
        return;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + page - 1) & ~(page - 1);
    const std::uintptr_t last = (start + size) & ~(page - 1);
    ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#endif
}

std::string string_with_room(std::size_t capacity)
{
    std::string text;
    text.reserve(capacity);
    ask_for_huge_pages(text.data(), capacity);
    return text;
}

#ifdef __EMSCRIPTEN__

page_block::page_block(std::size_t bytes) : size_(whole_pages(bytes))
{
    data_ = std::calloc(size_, 1);
    if (data_ == nullptr) {
        size_ = 0;
        throw std::bad_alloc();
    }
}

void page_block::grow(std::size_t bytes)
{
    if (bytes <= size_)
        return;
    if (data_ == nullptr) {
        *this = page_block(bytes);
        return;
    }
    const std::size_t grown = whole_pages(bytes);
    void* moved = std::realloc(data_, grown);
    if (moved == nullptr)
        throw std::bad_alloc();
    std::memset(static_cast<char*>(moved) + size_, 0, grown - size_);
    data_ = moved;
    size_ = grown;
}

void page_block::release()
{
    std::free(data_);
    data_ = nullptr;
    size_ = 0;
}

#else

page_block::page_block(std::size_t bytes) : size_(whole_pages(bytes))
{
    data_ = ::mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data_ == MAP_FAILED) {
        data_ = nullptr;
        size_ = 0;
        throw std::bad_alloc();
    }
    ask_for_huge_pages(data_, size_);
}

void page_block::grow(std::size_t bytes)
{
    if (bytes <= size_)
        return;
    if (data_ == nullptr) {
        *this = page_block(bytes);
        return;
    }
    const std::size_t grown = whole_pages(bytes);
    void* moved = ::mremap(data_, size_, grown, MREMAP_MAYMOVE);
    if (moved == MAP_FAILED)
        throw std::bad_alloc();
    data_ = moved;
    size_ = grown;
    ask_for_huge_pages(data_, size_);
}

void page_block::release()
{
    if (data_ != nullptr)
        ::munmap(data_, size_);
    data_ = nullptr;
    size_ = 0;
}

#endif

page_block::~page_block() { release(); }

page_block::page_block(page_block&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0))
{
}

page_block& page_block::operator=(page_block&& other) noexcept
{
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}
