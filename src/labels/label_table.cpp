#include "labels/label_table.h"

#include <cstring>

namespace {

constexpr std::size_t name_block_bytes = std::size_t{1} << 20;
constexpr std::size_t initial_index_slots = 1024;

} // namespace

std::uint64_t label_table::hash(std::string_view name) const
{
    // Eight bytes at a time, multiply and fold: cheap on the short names
    // typical of labels and well spread for an index sized in powers of two.
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ name.size();
    std::size_t i = 0;
    for (; i + 8 <= name.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, name.data() + i, 8);
        h = (h ^ word) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    std::uint64_t tail = 0;
    std::memcpy(&tail, name.data() + i, name.size() - i);
    h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 29;
    return h;
}

const label_entry* label_table::find(std::string_view name) const
{
    if (index_.empty())
        return nullptr;
    const std::size_t mask = index_.size() - 1;
    for (std::size_t slot = hash(name) & mask;; slot = (slot + 1) & mask) {
        std::uint32_t number = index_[slot];
        if (number == 0)
            return nullptr;
        const label_entry& entry = entries_[number - 1];
        if (entry.name == name)
            return &entry;
    }
}

std::string_view label_table::copy_name(std::string_view name)
{
    if (name_blocks_.empty() || name.size() > block_size_ - block_used_) {
        block_size_ = name.size() > name_block_bytes ? name.size() : name_block_bytes;
        name_blocks_.push_back(std::make_unique_for_overwrite<char[]>(block_size_));
        block_used_ = 0;
    }
    char* copy = name_blocks_.back().get() + block_used_;
    std::memcpy(copy, name.data(), name.size());
    block_used_ += name.size();
    return {copy, name.size()};
}

void label_table::grow_index()
{
    std::vector<std::uint32_t> grown(index_.empty() ? initial_index_slots : index_.size() * 2, 0);
    const std::size_t mask = grown.size() - 1;
    for (std::size_t number = 0; number < entries_.size(); ++number) {
        std::size_t slot = hash(entries_[number].name) & mask;
        while (grown[slot] != 0)
            slot = (slot + 1) & mask;
        grown[slot] = static_cast<std::uint32_t>(number + 1);
    }
    index_.swap(grown);
}

void label_table::insert_first(std::string_view name, std::uint32_t address, std::int64_t line)
{
    // Keep the index at most half full, so probe runs stay short.
    if ((entries_.size() + 1) * 2 > index_.size())
        grow_index();
    const std::size_t mask = index_.size() - 1;
    std::size_t slot = hash(name) & mask;
    for (; index_[slot] != 0; slot = (slot + 1) & mask)
        if (entries_[index_[slot] - 1].name == name)
            return;
    entries_.push_back({copy_name(name), address, line});
    index_[slot] = static_cast<std::uint32_t>(entries_.size());
}

void label_table::clear()
{
    entries_.clear();
    index_ = {};
    name_blocks_.clear();
    block_used_ = 0;
    block_size_ = 0;
}
