// Labels and the references that wait for them.
//
// The label table maps each defined name to the address and line of its
// first definition. A reference to a name not yet defined waits, in the
// order references are made, until the name is defined; then its word (or
// its six load-address words) is completed where it was made.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

/// Defines the label named by the text of `token` before its first ':' at
/// location_counter, after completing every reference waiting for it in
/// the order they were made. A name defined before keeps its first address.
void define_label(std::string_view token);

/// A reference at location_counter to the label `name`. `template_word` is
/// the instruction word with an empty low field; `la_register` is given
/// only for a load-address reference. Completes the word now if the label
/// is defined, otherwise records it to be completed at the definition.
/// Ends the run when the label is out of reach (branch) or too large an
/// address (plain reference).
void reference_label(std::string_view name, std::uint16_t template_word, std::optional<std::uint8_t> la_register);

/// Writes the six-word load-address sequence that loads bits 11-0 of
/// `label_address` into register `la_register`, from `start` on.
void emit_load_address(std::uint32_t start, std::uint32_t label_address, std::uint8_t la_register);

/// The earliest reference still waiting, for the end-of-run report.
struct waiting_reference {
    std::int64_t line;
    std::string name;
};
std::optional<waiting_reference> first_pending_reference();

/// Calls visit(name, address) for every defined label, once, with the
/// address that stands (its first definition), in order of definition.
void for_each_label(const std::function<void(std::string_view, std::uint32_t)>& visit);

/// Forgets every label and waiting reference.
void reset_labels();
