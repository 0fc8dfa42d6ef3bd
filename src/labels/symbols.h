// The extended language's symbols besides labels: named constants, and the
// expressions that wait for a symbol not yet defined.
//
// A constant is defined once, by `.equ`, and shares its name space with
// the labels. An expression that names a symbol not yet defined waits for
// that one name under a ticket of the encoder's (which holds the
// expression and its words); when the name is defined, its tickets are
// handed back in the order they were made, to be evaluated again.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "labels/labels.h"

/// What is known of a defined constant besides its name.
struct constant_info {
    std::int32_t value;
    std::int32_t weight; // how many label addresses its value holds (see expression.h)
    std::int64_t line;   // of its definition
};

/// The constant `name`, if it is defined.
std::optional<constant_info> find_constant(std::string_view name);

/// The label `name` (its first definition), if the extended language
/// defined it (note_label_defined).
std::optional<label_info> find_label(std::string_view name);

/// Notes the first definition of the label `name`, for find_label.
void note_label_defined(std::string_view name, const label_info& info);

/// Defines the constant `name`, which must not be defined yet.
void define_constant(std::string_view name, const constant_info& info);

/// Calls visit(name, info) for every constant, in order of definition.
void for_each_constant(const std::function<void(std::string_view, const constant_info&)>& visit);

/// A ticket and the line of the statement that made it.
struct waiting_ticket {
    std::uint32_t ticket;
    std::int64_t line;
};

/// Keeps `ticket`, made on `line`, waiting for the symbol `name`.
void wait_for_symbol(std::string_view name, const waiting_ticket& ticket);

/// True while any ticket waits.
bool any_waiting();

/// The tickets waiting for `name`, in the order they were made; they are
/// no longer waiting.
std::vector<waiting_ticket> take_waiting(std::string_view name);

/// Every ticket still waiting, with the name it waits for, in the order
/// the tickets were made.
std::vector<std::pair<waiting_ticket, std::string_view>> waiting_tickets();

/// Forgets every constant and waiting ticket.
void reset_symbols();
