// Large zeroed memory blocks straight from the kernel, on huge pages where
// the system allows it. The label tables of a big source take hundreds of
// megabytes; on 4 KiB pages, faulting them in costs more than filling them.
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

    void* data() const { return data_; }

private:
    void release();

    void* mapping_ = nullptr; // what mmap returned
    std::size_t mapped_ = 0;
    void* data_ = nullptr; // aligned for huge pages within the mapping
};
