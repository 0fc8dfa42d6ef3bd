// Room for large data: zeroed blocks straight from the kernel for the
// label tables, and strings with room for a whole output or source.
//
// Both follow one huge-page rule (ask_for_huge_pages): the label tables of
// a big source and its outputs take hundreds of megabytes, and on 4 KiB
// pages faulting them in costs more than filling them, while a small
// source should not pay for clearing a 2 MiB page it barely uses. On Linux
// the blocks are anonymous mmap mappings that grow with mremap;
// WebAssembly has no kernel pages: there they are zeroed heap blocks.
#pragma once

#include <cstddef>
#include <string>

/// Asks the kernel to back [data, data + size) with huge pages once it is
/// large enough to hold one (2 MiB). A refusal, or a system without them,
/// leaves small pages, which work as well, only slower.
void ask_for_huge_pages(void* data, std::size_t size);

/// An empty string with room for `capacity` bytes, on huge pages where it
/// is large enough to hold one.
std::string string_with_room(std::size_t capacity);

class page_block {
public:
    page_block() = default;
    /// A zeroed block of at least `bytes` bytes; throws std::bad_alloc.
    explicit page_block(std::size_t bytes);
    ~page_block();
    page_block(page_block&& other) noexcept;
    page_block& operator=(page_block&& other) noexcept;
    page_block(const page_block&) = delete;
    page_block& operator=(const page_block&) = delete;

    /// The block's bytes as an array of `T` (a trivial type).
    template <typename T>
    T* data() const
    {
        return static_cast<T*>(data_);
    }
    std::size_t size() const { return size_; }

    /// Makes the block at least `bytes` long, keeping its content (the
    /// kernel moves the pages; nothing is copied). data() may change.
    void grow(std::size_t bytes);

private:
    void release();

    void* data_ = nullptr;
    std::size_t size_ = 0;
};
