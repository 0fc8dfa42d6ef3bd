#include "labels/label_table.h"

#include <algorithm>
#include <cstring>

#include "labels/hash_slots.h"

using hash_slots::number_in;
using hash_slots::probe;

namespace {

constexpr std::size_t first_block_bytes = std::size_t{64} << 10;
constexpr std::size_t initial_index_slots = 1024;
constexpr std::size_t max_length_bytes = 10; // a 64-bit length, 7 bits a byte

/// Grows `block` to hold at least `needed` bytes, doubling.
[[gnu::noinline]] void grow_doubling(page_block& block, std::size_t needed)
{
    std::size_t size = block.size() == 0 ? first_block_bytes : block.size();
    while (size < needed)
        size *= 2;
    block.grow(size);
}

/// Copies `text` to `out`. Label names are mostly short: up to 16 bytes
/// they are moved with two loads and stores that may overlap, not by a
/// library call.
inline void copy_bytes(char* out, std::string_view text)
{
    const char* in = text.data();
    const std::size_t size = text.size();
    if (size >= 8 && size <= 16) {
        std::uint64_t head, tail;
        std::memcpy(&head, in, 8);
        std::memcpy(&tail, in + size - 8, 8);
        std::memcpy(out, &head, 8);
        std::memcpy(out + size - 8, &tail, 8);
    } else if (size >= 4 && size < 8) {
        std::uint32_t head, tail;
        std::memcpy(&head, in, 4);
        std::memcpy(&tail, in + size - 4, 4);
        std::memcpy(out, &head, 4);
        std::memcpy(out + size - 4, &tail, 4);
    } else {
        std::memcpy(out, in, size);
    }
}

inline void reserve(page_block& block, std::size_t needed)
{
    if (needed > block.size())
        grow_doubling(block, needed);
}

} // namespace

std::string_view label_table::name_of(const label_entry& e) const
{
    const auto* p = names_.data<const unsigned char>() + e.name_offset;
    std::size_t length = 0;
    for (int shift = 0;; shift += 7) {
        length |= std::size_t{*p & 0x7Fu} << shift;
        if ((*p++ & 0x80u) == 0)
            break;
    }
    return {reinterpret_cast<const char*>(p), length};
}

std::optional<defined_label> label_table::find(std::string_view name, std::uint32_t hash) const
{
    if (entry_count_ == 0)
        return std::nullopt;
    auto same_name = [&](std::uint32_t number) { return has_name(number, name); };
    std::uint64_t content = 0;
    if (index_slots_ != 0)
        content = index_.data<const std::uint64_t>()[probe(
            index_.data<const std::uint64_t>(), index_slots_, hash, same_name)];
    if (content == 0)
        content = staging_[probe(staging_.data(), staging_slots, hash, same_name)];
    if (content == 0)
        return std::nullopt;
    const label_entry& e = entry_at(number_in(content));
    return defined_label{static_cast<std::uint32_t>(e.address_and_line & ((1u << address_bits) - 1)),
                      static_cast<std::int64_t>(e.address_and_line >> address_bits)};
}

std::uint64_t label_table::copy_name(std::string_view name)
{
    reserve(names_, names_used_ + max_length_bytes + name.size());
    auto* record = names_.data<char>() + names_used_;
    char* p = record;
    std::size_t length = name.size();
    if (length < 0x80) {
        *p++ = static_cast<char>(length); // the length of most names is one byte
    } else {
        do {
            unsigned char byte = length & 0x7F;
            length >>= 7;
            *p++ = static_cast<char>(length != 0 ? byte | 0x80 : byte);
        } while (length != 0);
    }
    copy_bytes(p, name);
    const std::uint64_t offset = names_used_;
    names_used_ += static_cast<std::size_t>(p - record) + name.size();
    return offset;
}

void label_table::grow_index(std::size_t needed)
{
    // Keep the index at most half full, so probe runs stay short.
    std::size_t slots = index_slots_ == 0 ? initial_index_slots : index_slots_;
    while (needed * 2 > slots)
        slots *= 2;
    if (slots == index_slots_)
        return;
    page_block grown_block(slots * sizeof(std::uint64_t));
    hash_slots::rehash(index_.data<const std::uint64_t>(), index_slots_, grown_block.data<std::uint64_t>(), slots);
    index_ = std::move(grown_block);
    index_slots_ = slots;
}

void label_table::merge_staged()
{
    grow_index(main_count_ + staged_count_);
    auto* const slots = index_.data<std::uint64_t>();
    const std::size_t mask = index_slots_ - 1;
    // Counts are kept in locals: stores into the slots could otherwise be
    // taken to change them, and they would be read again every time.
    const std::size_t count = staged_count_;
    std::size_t merged = 0;
    auto merge = [&](std::uint64_t content) {
        // The name is read only when a hash matches: most never do.
        auto same_name = [&](std::uint32_t number) {
            return has_name(number, name_of(entry_at(number_in(content))));
        };
        const std::size_t slot = probe(slots, mask + 1, hash_slots::hash_in(content), same_name);
        // A name already in the main index was defined earlier: it stays.
        if (slots[slot] == 0) {
            slots[slot] = content;
            ++merged;
        } else {
            shadowed_.push_back(number_in(content));
        }
    };
    constexpr std::size_t prefetch_distance = 16;
    for (std::size_t i = 0; i < count; ++i) {
        if (i + prefetch_distance < count)
            __builtin_prefetch(&slots[hash_slots::hash_in(staged_[i + prefetch_distance]) & mask], 1);
        merge(staged_[i]);
    }
    main_count_ += merged;
    // Only the slots in use are cleared, not the whole staging index.
    for (std::size_t i = 0; i < count; ++i)
        staging_[staged_slots_[i]] = 0;
    staged_count_ = 0;
}

void label_table::insert_first(std::string_view name, std::uint32_t hash, std::uint32_t address, std::int64_t line)
{
    auto same_name = [&](std::uint32_t number) { return has_name(number, name); };
    const std::size_t slot = probe(staging_.data(), staging_slots, hash, same_name);
    if (staging_[slot] != 0)
        return; // defined before, in this batch
    reserve(entries_, (entry_count_ + 1) * sizeof(label_entry));
    entries_.data<label_entry>()[entry_count_] = {
        copy_name(name), static_cast<std::uint64_t>(line) << address_bits | address};
    ++entry_count_;
    const std::uint64_t content = hash_slots::slot_of(hash, static_cast<std::uint32_t>(entry_count_ - 1));
    staging_[slot] = content;
    staged_[staged_count_] = content;
    staged_slots_[staged_count_] = static_cast<std::uint16_t>(slot);
    if (++staged_count_ == staged_limit)
        merge_staged();
}

bool label_table::in_main_index(std::string_view name) const
{
    const auto* slots = index_.data<const std::uint64_t>();
    auto same_name = [&](std::uint32_t number) { return has_name(number, name); };
    return slots[probe(slots, index_slots_, hash_of(name), same_name)] != 0;
}

void label_table::clear()
{
    shadowed_.clear();
    entries_ = page_block();
    entry_count_ = 0;
    names_ = page_block();
    names_used_ = 0;
    index_ = page_block();
    index_slots_ = 0;
    main_count_ = 0;
    // Only the slots in use are cleared, as after a merge.
    for (std::size_t i = 0; i < staged_count_; ++i)
        staging_[staged_slots_[i]] = 0;
    staged_count_ = 0;
}
