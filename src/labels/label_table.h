// The table of defined labels: name -> address and line of the first
// definition.
//
// Sized for sources with millions of labels: names are copied once into
// large blocks (never moved), entries sit in a deque (never moved), and the
// index is a flat open-addressing array of 32-bit entry numbers, so a label
// costs its name, one entry and about two index slots.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

struct label_entry {
    std::string_view name; // points into the table's name blocks
    std::uint32_t address;
    std::int64_t line;
};

class label_table {
public:
    /// The entry for `name`, or nullptr.
    const label_entry* find(std::string_view name) const;

    /// Adds `name` unless it is already present; the first definition wins.
    void insert_first(std::string_view name, std::uint32_t address, std::int64_t line);

    std::size_t size() const { return entries_.size(); }
    void clear();

private:
    std::uint64_t hash(std::string_view name) const;
    std::string_view copy_name(std::string_view name);
    void grow_index();

    std::deque<label_entry> entries_;
    std::vector<std::uint32_t> index_; // entry number + 1; 0 is a free slot
    std::vector<std::unique_ptr<char[]>> name_blocks_;
    std::size_t block_used_ = 0;
    std::size_t block_size_ = 0;
};
