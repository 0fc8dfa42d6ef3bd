// Open addressing over names' hashes, shared by the label table and the
// pending names: an array of 64-bit slots, a power of two of them, each
// holding 32 bits of a name's hash and the number of its record plus one
// (0 is a free slot), probed linearly. Probing compares hashes in the
// slots and reads a record only when they agree, and rehashing never reads
// a name. The arrays themselves are the callers': the label table keeps
// its on kernel pages, the pending names in a vector.
#pragma once

#include <cstddef>
#include <cstdint>

namespace hash_slots {

constexpr std::uint64_t slot_of(std::uint32_t hash, std::uint32_t number)
{
    return std::uint64_t{hash} << 32 | (number + 1);
}
constexpr std::uint32_t hash_in(std::uint64_t slot) { return static_cast<std::uint32_t>(slot >> 32); }
constexpr std::uint32_t number_in(std::uint64_t slot) { return static_cast<std::uint32_t>(slot) - 1; }

/// Probes `slots` (`count` of them, a power of two) for `hash`; calls
/// `matches(record number)` on each slot with that hash. Returns the
/// position of the match, or of the free slot that ends the run. Always
/// inline: every definition and reference probes, and with a call per
/// probe a source of forward references runs 9% more instructions a line.
template <typename Matches>
[[gnu::always_inline]] inline std::size_t probe(const std::uint64_t* slots, std::size_t count, std::uint32_t hash, Matches matches)
{
    const std::size_t mask = count - 1;
    std::size_t slot = hash & mask;
    for (; slots[slot] != 0; slot = (slot + 1) & mask)
        if (hash_in(slots[slot]) == hash && matches(number_in(slots[slot])))
            break;
    return slot;
}

/// Files every used slot of `old` into `grown` (`grown_count` free slots,
/// a power of two), by its hash alone.
inline void rehash(const std::uint64_t* old, std::size_t old_count, std::uint64_t* grown, std::size_t grown_count)
{
    const std::size_t mask = grown_count - 1;
    for (const std::uint64_t* p = old; p != old + old_count; ++p) {
        const std::uint64_t content = *p;
        if (content == 0)
            continue;
        std::size_t slot = hash_in(content) & mask;
        while (grown[slot] != 0)
            slot = (slot + 1) & mask;
        grown[slot] = content;
    }
}

/// Frees the used slot at `hole` by backward shift: each later slot of its
/// run whose home is not between the hole and it moves back, so that every
/// name stays reachable and no mark of the freed one is left.
inline void erase(std::uint64_t* slots, std::size_t count, std::size_t hole)
{
    const std::size_t mask = count - 1;
    for (std::size_t next = (hole + 1) & mask; slots[next] != 0; next = (next + 1) & mask) {
        const std::size_t home = hash_in(slots[next]) & mask;
        if (((next - home) & mask) >= ((next - hole) & mask)) {
            slots[hole] = slots[next];
            hole = next;
        }
    }
    slots[hole] = 0;
}

} // namespace hash_slots
