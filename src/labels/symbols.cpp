// Constants and waiting tickets: few in a program next to its labels, so
// plain hash maps, looked up without building a string.
#include "labels/symbols.h"

#include <algorithm>
#include <string>
#include <unordered_map>


namespace {

struct text_hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

template <typename Value>
using text_map = std::unordered_map<std::string, Value, text_hash, std::equal_to<>>;

text_map<constant_info> constants;
std::vector<std::string> constant_order;
text_map<std::vector<waiting_ticket>> waiting;
// The extended language's labels, as it defines them: kept here too, so
// that its lookups leave the label table's hot path as it is.
text_map<label_info> labels_seen;

/// What `map` holds under `name`, if anything (an empty map is not hashed into).
template <typename Value>
std::optional<Value> find_in(const text_map<Value>& map, std::string_view name)
{
    if (map.empty())
        return std::nullopt;
    const auto found = map.find(name);
    if (found == map.end())
        return std::nullopt;
    return found->second;
}

} // namespace

std::optional<constant_info> find_constant(std::string_view name)
{
    return find_in(constants, name);
}

std::optional<label_info> find_label(std::string_view name)
{
    return find_in(labels_seen, name);
}

void note_label_defined(std::string_view name, const label_info& info)
{
    labels_seen.emplace(std::string(name), info);
}

void define_constant(std::string_view name, const constant_info& info)
{
    constants.emplace(std::string(name), info);
    constant_order.emplace_back(name);
}

void for_each_constant(const std::function<void(std::string_view, const constant_info&)>& visit)
{
    for (const std::string& name : constant_order)
        visit(name, constants.find(name)->second);
}

void wait_for_symbol(std::string_view name, const waiting_ticket& ticket)
{
    auto found = waiting.find(name);
    if (found == waiting.end())
        found = waiting.emplace(std::string(name), std::vector<waiting_ticket>{}).first;
    found->second.push_back(ticket);
}

bool any_waiting()
{
    return !waiting.empty();
}

std::vector<waiting_ticket> take_waiting(std::string_view name)
{
    if (waiting.empty())
        return {};
    const auto found = waiting.find(name);
    if (found == waiting.end())
        return {};
    std::vector<waiting_ticket> tickets = std::move(found->second);
    waiting.erase(found);
    return tickets;
}

std::vector<std::pair<waiting_ticket, std::string_view>> waiting_tickets()
{
    std::vector<std::pair<waiting_ticket, std::string_view>> all;
    for (const auto& [name, tickets] : waiting)
        for (const waiting_ticket& t : tickets)
            all.emplace_back(t, name);
    std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first.ticket < b.first.ticket; });
    return all;
}

void reset_symbols()
{
    constants.clear();
    constant_order.clear();
    waiting.clear();
    labels_seen.clear();
}
