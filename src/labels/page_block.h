// Large zeroed memory blocks straight from the kernel, on huge pages once
// they are large. On Linux the blocks are anonymous mmap mappings that
// grow with mremap. The label tables of a big source take hundreds of
// megabytes; on 4 KiB pages, faulting them in costs more than filling them,
// while a small source should not pay for clearing a 2 MiB page it barely
// uses. WebAssembly has no kernel pages: there they are zeroed heap blocks.
#pragma once

#include <cstddef>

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
