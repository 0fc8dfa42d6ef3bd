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
#include <vector>

/// What a label operand stands for, as the statement that holds it says.
enum class reference_kind : std::uint8_t {
    branch,       // the low field takes the distance to the label, -15..15
    plain,        // the low field takes the label's address, 0..31
    load_address, // six words load bits 11-0 of the label's address
};

/// One label operand: what it is and where its words go.
struct label_reference {
    reference_kind kind;
    std::uint32_t address;       // its word, or the first of its six words
    std::uint16_t template_word; // branch and plain: the word, low field empty
    std::uint8_t la_register;    // load address: the register loaded
};

/// Defines the label `name` at location_counter, after completing every
/// reference waiting for it in the order they were made. A name defined
/// before keeps its first address.
void define_label(std::string_view name);

/// A reference to the label `name`, whose words the statement has already
/// reserved. Completes them now if the label is defined, otherwise records
/// the reference to be completed at the definition. Ends the run when the
/// label is out of reach (branch) or too large an address (plain).
void reference_label(std::string_view name, const label_reference& reference);

/// Writes the six-word load-address sequence that loads bits 11-0 of
/// `label_address` into register `la_register`, from `start` on.
void emit_load_address(std::uint32_t start, std::uint32_t label_address, std::uint8_t la_register);

/// The earliest reference still waiting, for the end-of-run report.
struct waiting_reference {
    std::int64_t line;
    std::string name;
};
std::optional<waiting_reference> first_pending_reference();

/// Every reference still waiting, in the order made, one for each line
/// and name (a line that names a label twice has one).
std::vector<waiting_reference> pending_references();

/// Calls visit(name, address) for every defined label, once, with the
/// address that stands (its first definition), in order of definition.
void for_each_label(const std::function<void(std::string_view, std::uint32_t)>& visit);

/// Room enough for a text of every label's name with `bytes_per_label`
/// more bytes each.
std::size_t room_for_labels(std::size_t bytes_per_label);

/// Forgets every label and waiting reference.
void reset_labels();
