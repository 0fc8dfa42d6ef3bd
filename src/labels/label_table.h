// The table of defined labels: name -> address and line of the first
// definition.
//
// Sized for sources with millions of labels. Names are copied once into one
// growing block, each behind its length; entries (16 bytes) sit in another,
// in order of definition; both grow without copying. The index is a flat
// open-addressing array of hash_slots, filed under the entry numbers.
//
// A new definition goes first into a small staging index that stays in
// cache; when that fills, its definitions are merged into the main index in
// one tight loop that prefetches ahead, so that the cache misses of many
// insertions overlap instead of stalling one line each. A lookup tries the
// main index first, then the staging one, so the earliest definition of a
// name is always the one found.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "common/memory.h"
/// A name's first definition as the table keeps it.
struct defined_label {
    std::uint32_t address;
    std::int64_t line;
};

class label_table {
public:
    /// 32 well-mixed bits of `name`: what the table files it under. A
    /// caller that looks a name up in more than one table hashes it once.
    static std::uint32_t hash_of(std::string_view name);

    /// The first definition of `name`, whose hash_of is `hash`, if there is
    /// one.
    std::optional<defined_label> find(std::string_view name, std::uint32_t hash) const;

    /// Adds `name` (whose hash_of is `hash`) unless it is already present;
    /// the first definition wins.
    void insert_first(std::string_view name, std::uint32_t hash, std::uint32_t address, std::int64_t line);

    /// Calls visit(name, address) for every name's first definition, in
    /// order of definition.
    template <typename Visit>
    void for_each_first_definition(Visit visit) const;

    /// Definitions kept (first ones and later ones alike), and the bytes
    /// their names take (at least the sum of their lengths): room to set
    /// aside for a text of them all.
    std::size_t definitions_kept() const { return entry_count_; }
    std::size_t name_bytes_kept() const { return names_used_; }

    void clear();

private:
    struct label_entry {
        std::uint64_t name_offset; // of the name's record in names_
        std::uint64_t address_and_line;
    };
    // Addresses go up to 65,536 (a label after a full memory): 17 bits.
    static constexpr int address_bits = 17;

    const label_entry& entry_at(std::uint32_t number) const { return entries_.data<const label_entry>()[number]; }
    std::string_view name_of(const label_entry& e) const;
    bool has_name(std::uint32_t number, std::string_view name) const { return same_text(name_of(entry_at(number)), name); }
    std::uint64_t copy_name(std::string_view name);
    void grow_index(std::size_t needed);
    void merge_staged();

    page_block entries_;
    std::size_t entry_count_ = 0; // every entry made
    page_block names_;
    std::size_t names_used_ = 0;

    page_block index_;            // hash_slots of the entries
    std::size_t index_slots_ = 0; // a power of two
    std::size_t main_count_ = 0;  // entries in the main index

    // Staging: at most staged_limit definitions, in a table twice that size.
    static constexpr std::size_t staged_limit = 4096;
    static constexpr std::size_t staging_slots = 2 * staged_limit;
    std::vector<std::uint64_t> staging_ = std::vector<std::uint64_t>(staging_slots);
    // The staging contents in order of definition, and the slot of each.
    std::array<std::uint64_t, staged_limit> staged_{};
    std::array<std::uint16_t, staged_limit> staged_slots_{};
    std::size_t staged_count_ = 0;
    static_assert(staging_slots <= 65536, "a staging slot must fit staged_slots_");

    // Entries of names that were already in the main index when staged:
    // later definitions, which the merge drops. Increasing entry numbers.
    std::vector<std::uint32_t> shadowed_;
    bool in_main_index(std::string_view name) const;
};

template <typename Visit>
void label_table::for_each_first_definition(Visit visit) const
{
    // Entries not yet merged have not been checked against the main index.
    const std::size_t first_staged = entry_count_ - staged_count_;
    auto shadowed = shadowed_.begin();
    for (std::uint32_t number = 0; number < entry_count_; ++number) {
        const label_entry& e = entry_at(number);
        const std::string_view name = name_of(e);
        if (shadowed != shadowed_.end() && *shadowed == number) {
            ++shadowed;
            continue;
        }
        if (number >= first_staged && main_count_ != 0 && in_main_index(name))
            continue;
        visit(name, static_cast<std::uint32_t>(e.address_and_line & ((1u << address_bits) - 1)));
    }
}

inline std::uint32_t label_table::hash_of(std::string_view name)
{
    const char* const text = name.data();
    const std::size_t size = name.size();
    std::uint64_t h = 0x9E3779B97F4A7C15ull ^ size;
    std::uint64_t tail = 0;
    if (size >= 8 && size <= 16) {
        // Most names: the first and the last eight bytes (they may
        // overlap) cover the name, with no loop.
        std::uint64_t head;
        std::memcpy(&head, text, 8);
        std::memcpy(&tail, text + size - 8, 8);
        h = (h ^ head) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    } else if (size >= 4 && size < 8) {
        // Short names too: two four-byte loads that may overlap, packed
        // as the byte loop below packs them.
        std::uint32_t low, high;
        std::memcpy(&low, text, 4);
        std::memcpy(&high, text + size - 4, 4);
        tail = std::uint64_t{high} << (8 * (size - 4)) | low;
    } else if (size < 4) {
        for (std::size_t i = 0; i < size; ++i)
            tail |= std::uint64_t{static_cast<unsigned char>(text[i])} << (8 * i);
    } else {
        std::size_t i = 0;
        for (; i + 8 <= size; i += 8) {
            std::uint64_t word;
            std::memcpy(&word, text + i, 8);
            h = (h ^ word) * 0xFF51AFD7ED558CCDull;
            h ^= h >> 32;
        }
        for (std::size_t shift = 0; i < size; ++i, shift += 8)
            tail |= std::uint64_t{static_cast<unsigned char>(text[i])} << shift;
    }
    h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 29;
    return static_cast<std::uint32_t>(h >> 32);
}
