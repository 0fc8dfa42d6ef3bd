// The table of defined labels: name -> address and line of the first
// definition.
//
// Sized for sources with millions of labels. Names are copied once into
// large blocks, each behind its length; entries (16 bytes) sit in large
// blocks and never move; the index is a flat open-addressing array of 64-bit
// slots holding 32 bits of the name's hash and the entry number. Probing
// compares hashes in the index and reads an entry only when they agree,
// and growing the index never reads a name.
//
// A new definition goes first into a small staging index that stays in
// cache; when that fills, its definitions are merged into the main index
// in one tight loop that prefetches ahead, so that the cache misses of
// many insertions overlap instead of stalling one line each. A lookup
// tries the main index first, then the staging one, so the earliest
// definition of a name is always the one found.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "labels/page_block.h"

class label_entry {
public:
    label_entry(const char* name_record, std::uint32_t address, std::int64_t line)
        : name_record_(name_record), address_and_line_(static_cast<std::uint64_t>(line) << address_bits | address)
    {
    }
    std::string_view name() const;
    std::uint32_t address() const { return static_cast<std::uint32_t>(address_and_line_ & address_mask); }
    std::int64_t line() const { return static_cast<std::int64_t>(address_and_line_ >> address_bits); }

private:
    // Addresses go up to 65,536 (a label after a full memory): 17 bits.
    static constexpr int address_bits = 17;
    static constexpr std::uint64_t address_mask = (std::uint64_t{1} << address_bits) - 1;

    const char* name_record_; // the name's length (7 bits a byte, low first), then its bytes
    std::uint64_t address_and_line_;
};

class label_table {
public:
    /// The entry for `name`, or nullptr.
    const label_entry* find(std::string_view name) const;

    /// Adds `name` unless it is already present; the first definition wins.
    void insert_first(std::string_view name, std::uint32_t address, std::int64_t line);

    void clear();

private:
    const char* copy_name(std::string_view name);
    void grow_index(std::size_t needed);
    void merge_staged();
    bool main_contains(std::uint32_t hash, std::string_view name) const;

    label_entry& entry(std::size_t number) const
    {
        return static_cast<label_entry*>(entry_blocks_[number / entries_per_block].data())[number % entries_per_block];
    }

    static constexpr std::size_t entry_block_bytes = std::size_t{2} << 20;
    static constexpr std::size_t entries_per_block = entry_block_bytes / sizeof(label_entry);

    std::vector<page_block> entry_blocks_; // entries never move once made
    std::size_t entry_count_ = 0; // every entry made
    std::size_t main_count_ = 0;  // entries in the main index
    page_block index_;            // hash << 32 | entry number + 1; 0 is a free slot
    std::uint64_t* slots_ = nullptr;
    std::size_t index_slots_ = 0; // a power of two
    // Staging: at most staged_limit definitions, in a table twice that size.
    static constexpr std::size_t staged_limit = 4096;
    static constexpr std::size_t staging_slots = 2 * staged_limit;
    std::vector<std::uint64_t> staging_ = std::vector<std::uint64_t>(staging_slots);
    std::vector<std::uint64_t> staged_; // staging contents in order of definition
    std::vector<page_block> name_blocks_;
    std::size_t block_used_ = 0;
    std::size_t block_size_ = 0;
};
