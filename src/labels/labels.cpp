// Label definitions and pending references, in one pass.
//
// Every reference made before its label's definition is kept in
// pending_list, in the order made; pending_index chains the pending
// references of each name, so a definition hands back exactly its own in
// order, and neither a definition nor a reference scans the list. A
// definition takes its name's chain out of the index, so the index holds
// only what is still pending, and the earliest pending reference is the
// lowest first-of-chain.
//
// A name is hashed once per definition or reference, and that hash files
// it both in the label table and in pending_index.
#include "labels/labels.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/state.h"
#include "common/text.h"
#include "common/warnings.h"
#include "labels/hash_slots.h"
#include "labels/label_table.h"
#include "labels/symbols.h"

namespace {

/// The names that references are pending for, each with the chain of its
/// pending references, in hash_slots filed under the chain numbers. A
/// name is erased by backward shift, so that the slots hold exactly the
/// names still pending. Names are copied once, into one growing text.
class pending_names {
public:
    struct chain {
        std::uint32_t first; // pending_list numbers of its first and last reference
        std::uint32_t last;
        std::uint32_t name_offset; // in names_
        std::uint32_t name_size;
    };

    /// The chain of `name` (whose label_table::hash_of is `hash`), or null.
    chain* find(std::string_view name, std::uint32_t hash)
    {
        if (live_ == 0)
            return nullptr;
        const std::uint64_t slot = slots_[position_of(name, hash)];
        return slot == 0 ? nullptr : &chains_[hash_slots::number_in(slot)];
    }

    /// Starts the chain of a name not yet pending, with one reference.
    void insert(std::string_view name, std::uint32_t hash, std::uint32_t reference)
    {
        if (2 * (live_ + 1) > slots_.size())
            grow();
        slots_[position_of(name, hash)] = hash_slots::slot_of(hash, static_cast<std::uint32_t>(chains_.size()));
        chains_.push_back({reference, reference, static_cast<std::uint32_t>(names_.size()),
                           static_cast<std::uint32_t>(name.size())});
        names_.append(name);
        ++live_;
    }

    /// Forgets `name`, which must be pending.
    void erase(std::string_view name, std::uint32_t hash)
    {
        hash_slots::erase(slots_.data(), slots_.size(), position_of(name, hash));
        --live_;
    }

    std::string_view name_of(const chain& c) const
    {
        return std::string_view(names_).substr(c.name_offset, c.name_size);
    }

    /// Calls visit(chain) for every name still pending.
    template <typename Visit>
    void for_each(Visit visit) const
    {
        for (std::uint64_t slot : slots_)
            if (slot != 0)
                visit(chains_[hash_slots::number_in(slot)]);
    }

    void clear()
    {
        slots_.clear();
        chains_.clear();
        names_.clear();
        live_ = 0;
    }

private:
    /// The position of the slot that holds `name`, or of the free slot
    /// where it would go.
    std::size_t position_of(std::string_view name, std::uint32_t hash) const
    {
        return hash_slots::probe(slots_.data(), slots_.size(), hash,
                                 [&](std::uint32_t number) { return same_text(name_of(chains_[number]), name); });
    }

    void grow()
    {
        std::vector<std::uint64_t> old = std::move(slots_);
        slots_.assign(old.empty() ? 64 : 2 * old.size(), 0);
        hash_slots::rehash(old.data(), old.size(), slots_.data(), slots_.size());
    }

    std::vector<std::uint64_t> slots_;
    std::vector<chain> chains_;
    std::string names_;
    std::size_t live_ = 0;
};

label_table defined_labels;
// Each reference occupies a word of its own, so at most memory_words of
// them are ever made: the list never outgrows the machine.
std::vector<pending_ref> pending_list;
pending_names pending_index;

/// The warnings a definition can draw: a name that reads as a number where
/// it is used, and a name defined before (whose first definition stands).
[[gnu::cold]] void warn_of_label(std::string_view name, std::uint32_t hash)
{
    if (!name.empty() && starts_like_number(name.front()))
        warn(diagnostic_kind::label_reads_as_number, {name});
    if (const std::optional<defined_label> first = defined_labels.find(name, hash))
        warn(diagnostic_kind::label_redefined, {name, first->line});
}

} // namespace

pending_refs define_label(std::string_view name, void (*warn_of_name)(std::string_view))
{
    const std::uint32_t hash = label_table::hash_of(name);
    if (warnings_enabled()) [[unlikely]] {
        if (warn_of_name != nullptr)
            warn_of_name(name);
        warn_of_label(name, hash);
    }
    std::uint32_t first = pending_refs::none;
    if (pending_names::chain* chain = pending_index.find(name, hash)) {
        first = chain->first;
        pending_index.erase(name, hash);
    }
    defined_labels.insert_first(name, hash, location_counter, line_number);
    return {pending_list.data(), first};
}

std::optional<label_info> reference_label(std::string_view name, const label_reference& reference)
{
    const std::uint32_t hash = label_table::hash_of(name);
    if (const std::optional<defined_label> label = defined_labels.find(name, hash))
        return label_info{label->address, label->line};
    const auto number = static_cast<std::uint32_t>(pending_list.size());
    // The name is copied only the first time it is pending.
    if (pending_names::chain* chain = pending_index.find(name, hash)) {
        pending_list[chain->last].next_same_name = number;
        chain->last = number;
    } else {
        pending_index.insert(name, hash, number);
    }
    // Room for every reference a program can make, taken at the first:
    // growing by doubling would copy the list again and again, while pages
    // set aside and never touched cost nothing.
    if (pending_list.capacity() == 0)
        pending_list.reserve(memory_words);
    pending_list.push_back({reference, line_number, pending_refs::none});
    return std::nullopt;
}

std::optional<unresolved_reference> first_pending_reference()
{
    // Run once, at the end: every chain left is a name never defined, and
    // the earliest reference heads one of them.
    const pending_names::chain* earliest = nullptr;
    pending_index.for_each([&](const pending_names::chain& chain) {
        if (earliest == nullptr || chain.first < earliest->first)
            earliest = &chain;
    });
    if (earliest == nullptr) {
        // The extended language's expressions wait on their own.
        const auto waiting = waiting_tickets();
        if (waiting.empty())
            return std::nullopt;
        return unresolved_reference{waiting.front().first.line, std::string(waiting.front().second)};
    }
    return unresolved_reference{pending_list[earliest->first].line, std::string(pending_index.name_of(*earliest))};
}

std::vector<unresolved_reference> pending_references()
{
    std::vector<std::pair<std::uint32_t, std::string_view>> made; // list position, name
    pending_index.for_each([&](const pending_names::chain& chain) {
        const std::string_view name = pending_index.name_of(chain);
        for (std::uint32_t i = chain.first; i != pending_refs::none; i = pending_list[i].next_same_name)
            made.emplace_back(i, name);
    });
    std::sort(made.begin(), made.end());
    std::vector<unresolved_reference> references;
    if (made.empty()) {
        for (const auto& [ticket, name] : waiting_tickets())
            if (references.empty() || references.back().line != ticket.line || references.back().name != name)
                references.push_back({ticket.line, std::string(name)});
        return references;
    }
    for (const auto& [position, name] : made) {
        const std::int64_t line = pending_list[position].line;
        // References are made in line order, so a line's are together.
        bool repeated = false;
        for (auto r = references.rbegin(); r != references.rend() && r->line == line && !repeated; ++r)
            repeated = r->name == name;
        if (!repeated)
            references.push_back({line, std::string(name)});
    }
    return references;
}

void for_each_label(const std::function<void(std::string_view, std::uint32_t)>& visit)
{
    defined_labels.for_each_first_definition(visit);
}

std::size_t room_for_labels(std::size_t bytes_per_label)
{
    std::size_t constants = 0;
    // A constant's line holds up to 9 bytes of value and " (constant)".
    for_each_constant([&](std::string_view name, const constant_info&) { constants += name.size() + bytes_per_label + 16; });
    return defined_labels.definitions_kept() * bytes_per_label + defined_labels.name_bytes_kept() + constants;
}

void reset_labels()
{
    reset_symbols();
    defined_labels.clear();
    pending_list.clear();
    pending_index.clear();
}
