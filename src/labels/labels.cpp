// Label definitions and references, completed in one pass.
//
// Every reference made before its label's definition waits in
// pending_list, in the order made; pending_index chains the waiting
// references of each name, so a definition completes exactly its own in
// order, and neither a definition nor a reference scans the list. A
// completed chain leaves the index with its name, so the index holds only
// what still waits, and the earliest waiting reference is the lowest
// first-of-chain. complete_reference is the one place where a reference
// meets its label, whether the label came first or later, so each range
// rule exists once.
//
// A name is hashed once per definition or reference, and that hash files
// it both in the label table and in pending_index.
#include "labels/labels.h"

#include <functional>
#include <string>
#include <vector>

#include "common/fatal.h"
#include "common/source_events.h"
#include "common/state.h"
#include "common/text.h"
#include "common/warnings.h"
#include "encode/tables.h"
#include "labels/label_table.h"

namespace {

constexpr std::uint32_t no_reference = 0xFFFFFFFF;

struct pending_ref {
    label_reference reference;
    std::int64_t line;
    std::uint32_t next_same_name;
};

/// The names that references wait for, each with the chain of its
/// waiting references: open addressing over the names' hashes, with
/// backward-shift deletion, so that a completed name leaves no trace and
/// the slots hold exactly the names still waited for. Names are copied
/// once, into one growing text.
class waiting_names {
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
        const std::size_t slot = slot_of(name, hash);
        return slots_[slot] == 0 ? nullptr : &chains_[chain_of(slots_[slot])];
    }

    /// Starts the chain of a name not yet waited for, with one reference.
    void insert(std::string_view name, std::uint32_t hash, std::uint32_t reference)
    {
        if (2 * (live_ + 1) > slots_.size())
            grow();
        const std::size_t slot = slot_of(name, hash);
        slots_[slot] = std::uint64_t{hash} << 32 | (chains_.size() + 1);
        chains_.push_back({reference, reference, static_cast<std::uint32_t>(names_.size()),
                           static_cast<std::uint32_t>(name.size())});
        names_.append(name);
        ++live_;
    }

    /// Forgets `name`, which must be waited for.
    void erase(std::string_view name, std::uint32_t hash)
    {
        const std::size_t mask = slots_.size() - 1;
        std::size_t hole = slot_of(name, hash);
        // Move back each later slot of the run whose home is not between
        // the hole and it, so that every name stays reachable.
        for (std::size_t next = (hole + 1) & mask; slots_[next] != 0; next = (next + 1) & mask) {
            const std::size_t home = hash_of_slot(slots_[next]) & mask;
            if (((next - home) & mask) >= ((next - hole) & mask)) {
                slots_[hole] = slots_[next];
                hole = next;
            }
        }
        slots_[hole] = 0;
        --live_;
    }

    std::string_view name_of(const chain& c) const
    {
        return std::string_view(names_).substr(c.name_offset, c.name_size);
    }

    /// Calls visit(chain) for every name still waited for.
    template <typename Visit>
    void for_each(Visit visit) const
    {
        for (std::uint64_t slot : slots_)
            if (slot != 0)
                visit(chains_[chain_of(slot)]);
    }

    void clear()
    {
        slots_.clear();
        chains_.clear();
        names_.clear();
        live_ = 0;
    }

private:
    static std::uint32_t hash_of_slot(std::uint64_t slot) { return static_cast<std::uint32_t>(slot >> 32); }
    static std::size_t chain_of(std::uint64_t slot) { return static_cast<std::uint32_t>(slot) - 1; }

    /// The slot that holds `name`, or the free slot where it would go.
    std::size_t slot_of(std::string_view name, std::uint32_t hash) const
    {
        const std::size_t mask = slots_.size() - 1;
        std::size_t slot = hash & mask;
        for (; slots_[slot] != 0; slot = (slot + 1) & mask)
            if (hash_of_slot(slots_[slot]) == hash && same_text(name_of(chains_[chain_of(slots_[slot])]), name))
                break;
        return slot;
    }

    void grow()
    {
        std::vector<std::uint64_t> old = std::move(slots_);
        slots_.assign(old.empty() ? 64 : 2 * old.size(), 0);
        const std::size_t mask = slots_.size() - 1;
        for (std::uint64_t content : old) {
            if (content == 0)
                continue;
            std::size_t slot = hash_of_slot(content) & mask;
            while (slots_[slot] != 0)
                slot = (slot + 1) & mask;
            slots_[slot] = content;
        }
    }

    std::vector<std::uint64_t> slots_; // hash << 32 | chain number + 1; 0 is free
    std::vector<chain> chains_;
    std::string names_;
    std::size_t live_ = 0;
};

label_table defined_labels;
// Each reference occupies a word of its own, so at most memory_words of
// them are ever made: the list never outgrows the machine.
std::vector<pending_ref> pending_list;
waiting_names pending_index;

constexpr std::int64_t max_branch_distance = 15;
constexpr std::uint32_t max_plain_address = low_field_mask;
// la carries bits 11-0 of an address.
constexpr std::uint32_t max_load_address = 0xFFF;

void complete_reference(const label_reference& reference, std::int64_t reference_line, std::string_view name,
                        std::uint32_t label_address, std::int64_t definition_line)
{
    switch (reference.kind) {
    case reference_kind::branch: {
        std::int64_t offset = std::int64_t{label_address} - reference.address - 1;
        if (offset < -max_branch_distance || offset > max_branch_distance)
            fatal_error("Line %d: Reference to label '%s' on line %d is too far away for branch\n",
                        {reference_line, name, definition_line});
        patch_word(reference.address, static_cast<std::uint16_t>(reference.template_word
                                                                  | (static_cast<std::uint64_t>(offset) & low_field_mask)));
        return;
    }
    case reference_kind::load_address:
        if (label_address > max_load_address && warnings_enabled())
            warn_at(reference_line, "la of label '%s' at address %d loads %d: bits 15-12 of the address are dropped\n",
                    {name, label_address, label_address & max_load_address});
        emit_load_address(reference.address, label_address, reference.la_register);
        return;
    case reference_kind::plain:
        if (label_address > max_plain_address)
            fatal_error("Line %d: Reference to label '%s' on line %d has too large an address\n",
                        {reference_line, name, definition_line});
        patch_word(reference.address, static_cast<std::uint16_t>(reference.template_word | label_address));
        return;
    }
}

/// The warnings a definition can draw: a name that reads as a number where
/// it is used, and a name defined before (whose first definition stands).
[[gnu::cold]] void warn_of_label(std::string_view name, std::uint32_t hash)
{
    if (!name.empty() && (name.front() == '+' || name.front() == '-' || (name.front() >= '0' && name.front() <= '9')))
        warn("label '%s' begins with a digit or a sign, so a reference to it reads as a number\n", {name});
    if (const std::optional<label_info> first = defined_labels.find(name, hash))
        warn("label '%s' is defined again; its definition on line %d stands\n", {name, first->line});
}

} // namespace

void define_label(std::string_view name)
{
    note_source(source_role::label_definition, name);
    const std::uint32_t hash = label_table::hash_of(name);
    if (warnings_enabled())
        warn_of_label(name, hash);
    if (waiting_names::chain* chain = pending_index.find(name, hash)) {
        for (std::uint32_t i = chain->first; i != no_reference; i = pending_list[i].next_same_name) {
            const pending_ref& ref = pending_list[i];
            complete_reference(ref.reference, ref.line, name, location_counter, line_number);
        }
        pending_index.erase(name, hash);
    }
    defined_labels.insert_first(name, hash, location_counter, line_number);
}

void reference_label(std::string_view name, const label_reference& reference)
{
    note_source(source_role::label_reference, name);
    const std::uint32_t hash = label_table::hash_of(name);
    if (const std::optional<label_info> label = defined_labels.find(name, hash)) {
        complete_reference(reference, line_number, name, label->address, label->line);
        return;
    }
    const auto number = static_cast<std::uint32_t>(pending_list.size());
    // The name is copied only the first time it waits.
    if (waiting_names::chain* chain = pending_index.find(name, hash)) {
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
    pending_list.push_back({reference, line_number, no_reference});
}

std::optional<waiting_reference> first_pending_reference()
{
    // Run once, at the end: every chain left is a name never defined, and
    // the earliest reference heads one of them.
    const waiting_names::chain* earliest = nullptr;
    pending_index.for_each([&](const waiting_names::chain& chain) {
        if (earliest == nullptr || chain.first < earliest->first)
            earliest = &chain;
    });
    if (earliest == nullptr)
        return std::nullopt;
    return waiting_reference{pending_list[earliest->first].line, std::string(pending_index.name_of(*earliest))};
}

void for_each_label(const std::function<void(std::string_view, std::uint32_t)>& visit)
{
    defined_labels.for_each_first_definition(visit);
}

std::size_t room_for_labels(std::size_t bytes_per_label)
{
    return defined_labels.definitions_kept() * bytes_per_label + defined_labels.name_bytes_kept();
}

void reset_labels()
{
    defined_labels.clear();
    pending_list.clear();
    pending_index.clear();
}
