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
#include "labels/labels.h"

#include <functional>
#include <unordered_map>
#include <vector>

#include "common/fatal.h"
#include "common/state.h"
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

struct pending_chain {
    std::uint32_t first;
    std::uint32_t last;
};

struct name_hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

label_table defined_labels;
// Each reference occupies a word of its own, so at most memory_words of
// them are ever made: the list never outgrows the machine.
std::vector<pending_ref> pending_list;
std::unordered_map<std::string, pending_chain, name_hash, std::equal_to<>> pending_index;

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
[[gnu::cold]] void warn_of_label(std::string_view name)
{
    if (!name.empty() && (name.front() == '+' || name.front() == '-' || (name.front() >= '0' && name.front() <= '9')))
        warn("label '%s' begins with a digit or a sign, so a reference to it reads as a number\n", {name});
    if (const std::optional<label_info> first = defined_labels.find(name))
        warn("label '%s' is defined again; its definition on line %d stands\n", {name, first->line});
}

} // namespace

void define_label(std::string_view name)
{
    if (warnings_enabled())
        warn_of_label(name);
    if (!pending_index.empty()) {
        auto chain = pending_index.find(name);
        if (chain != pending_index.end()) {
            for (std::uint32_t i = chain->second.first; i != no_reference; i = pending_list[i].next_same_name) {
                const pending_ref& ref = pending_list[i];
                complete_reference(ref.reference, ref.line, name, location_counter, line_number);
            }
            pending_index.erase(chain);
        }
    }
    defined_labels.insert_first(name, location_counter, line_number);
}

void reference_label(std::string_view name, const label_reference& reference)
{
    if (const std::optional<label_info> label = defined_labels.find(name)) {
        complete_reference(reference, line_number, label->name, label->address, label->line);
        return;
    }
    const auto number = static_cast<std::uint32_t>(pending_list.size());
    // The name is copied only the first time it waits.
    auto chain = pending_index.find(name);
    if (chain == pending_index.end()) {
        pending_index.emplace(std::string(name), pending_chain{number, number});
    } else {
        pending_list[chain->second.last].next_same_name = number;
        chain->second.last = number;
    }
    pending_list.push_back({reference, line_number, no_reference});
}

std::optional<waiting_reference> first_pending_reference()
{
    // Run once, at the end: every chain left is a name never defined, and
    // the earliest reference heads one of them.
    const std::pair<const std::string, pending_chain>* earliest = nullptr;
    for (const auto& chain : pending_index)
        if (earliest == nullptr || chain.second.first < earliest->second.first)
            earliest = &chain;
    if (earliest == nullptr)
        return std::nullopt;
    return waiting_reference{pending_list[earliest->second.first].line, earliest->first};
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
