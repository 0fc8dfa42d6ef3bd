#include "labels/page_block.h"

#include <cstdint>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace {

constexpr std::size_t huge_page = std::size_t{2} << 20;

} // namespace

page_block::page_block(std::size_t bytes)
{
    // Small blocks gain nothing from huge pages; large ones are mapped with
    // room to align to one, and the kernel is asked for them.
    const bool large = bytes >= huge_page;
    mapped_ = large ? bytes + huge_page : bytes;
    mapping_ = ::mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping_ == MAP_FAILED) {
        mapping_ = nullptr;
        throw std::bad_alloc();
    }
    auto address = reinterpret_cast<std::uintptr_t>(mapping_);
    if (large) {
        address = (address + huge_page - 1) & ~(huge_page - 1);
        ::madvise(reinterpret_cast<void*>(address), bytes, MADV_HUGEPAGE);
    }
    data_ = reinterpret_cast<void*>(address);
}

page_block::~page_block() { release(); }

page_block::page_block(page_block&& other) noexcept
    : mapping_(std::exchange(other.mapping_, nullptr)), mapped_(std::exchange(other.mapped_, 0)),
      data_(std::exchange(other.data_, nullptr))
{
}

page_block& page_block::operator=(page_block&& other) noexcept
{
    if (this != &other) {
        release();
        mapping_ = std::exchange(other.mapping_, nullptr);
        mapped_ = std::exchange(other.mapped_, 0);
        data_ = std::exchange(other.data_, nullptr);
    }
    return *this;
}

void page_block::release()
{
    if (mapping_ != nullptr)
        ::munmap(mapping_, mapped_);
    mapping_ = nullptr;
    mapped_ = 0;
    data_ = nullptr;
}
