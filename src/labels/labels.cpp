// Label definitions and references, completed in one pass.
//
// Every reference made before its label's definition waits in
// pending_list, in the order made; pending_index chains the waiting
// references of each name, so a definition completes exactly its own in
// order, and neither a definition nor a reference scans the list.
// complete_reference is the one place where a reference meets its label,
// whether the label came first or later, so each range rule exists once.
#include "labels/labels.h"

#include <functional>
#include <unordered_map>
#include <vector>

#include "common/fatal.h"
#include "common/state.h"
#include "encode/tables.h"
#include "labels/label_table.h"
#include "parse/tokens.h"

namespace {

constexpr std::uint32_t no_reference = 0xFFFFFFFF;

struct pending_ref {
    const std::string* name; // the key of its chain in pending_index, while waiting
    std::uint16_t template_word;
    std::optional<std::uint8_t> la_register;
    std::int64_t line;
    std::uint32_t address;
    std::uint32_t next_same_name;
    bool waiting;
};

struct pending_chain {
    std::uint32_t first;
    std::uint32_t last;
};

struct name_hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
};

label_table label_list;
// Each reference occupies a word of its own, so at most memory_words of
// them are ever made: the list never outgrows the machine.
std::vector<pending_ref> pending_list;
std::unordered_map<std::string, pending_chain, name_hash, std::equal_to<>> pending_index;

constexpr std::int64_t max_branch_distance = 15;
constexpr std::uint32_t max_plain_address = low_field_mask;

void complete_reference(std::uint32_t address, std::uint16_t template_word, std::optional<std::uint8_t> la_register,
                        std::int64_t reference_line, std::string_view name, std::uint32_t label_address,
                        std::int64_t definition_line)
{
    if (opcode_of(template_word) == beq_opcode) {
        std::int64_t offset = std::int64_t{label_address} - address - 1;
        if (offset < -max_branch_distance || offset > max_branch_distance)
            fatal_error("Line %d: Reference to label '%s' on line %d is too far away for branch\n",
                        {reference_line, name, definition_line});
        memory_image[address] =
            static_cast<std::uint16_t>(template_word | (static_cast<std::uint64_t>(offset) & low_field_mask));
    } else if (la_register) {
        emit_load_address(address, label_address, *la_register);
    } else {
        if (label_address > max_plain_address)
            fatal_error("Line %d: Reference to label '%s' on line %d has too large an address\n",
                        {reference_line, name, definition_line});
        memory_image[address] = static_cast<std::uint16_t>(template_word | label_address);
    }
}

} // namespace

void define_label(std::string_view token)
{
    skip_spaces(token);
    std::string_view name = token.substr(0, find_byte(token, ':'));

    if (!pending_index.empty()) {
        auto chain = pending_index.find(name);
        if (chain != pending_index.end()) {
            for (std::uint32_t i = chain->second.first; i != no_reference; i = pending_list[i].next_same_name) {
                pending_ref& ref = pending_list[i];
                complete_reference(ref.address, ref.template_word, ref.la_register, ref.line, name, location_counter,
                                   line_number);
                ref.waiting = false;
            }
            pending_index.erase(chain);
        }
    }
    label_list.insert_first(name, location_counter, line_number);
}

void reference_label(std::string_view name, std::uint16_t template_word, std::optional<std::uint8_t> la_register)
{
    if (const std::optional<label_info> label = label_list.find(name)) {
        complete_reference(location_counter, template_word, la_register, line_number, label->name, label->address,
                           label->line);
        return;
    }
    const auto number = static_cast<std::uint32_t>(pending_list.size());
    // The name is copied only the first time it waits.
    auto chain = pending_index.find(name);
    if (chain == pending_index.end()) {
        chain = pending_index.emplace(std::string(name), pending_chain{number, number}).first;
    } else {
        pending_list[chain->second.last].next_same_name = number;
        chain->second.last = number;
    }
    pending_list.push_back(
        {&chain->first, template_word, la_register, line_number, location_counter, no_reference, true});
}

std::optional<waiting_reference> first_pending_reference()
{
    for (const pending_ref& ref : pending_list)
        if (ref.waiting)
            return waiting_reference{ref.line, *ref.name};
    return std::nullopt;
}

void for_each_label(const std::function<void(std::string_view, std::uint32_t)>& visit)
{
    label_list.for_each_first_definition(visit);
}

void reset_labels()
{
    label_list.clear();
    pending_list.clear();
    pending_index.clear();
}
