// Labels and the references pending for them.
//
// This folder owns label names, their addresses and the references
// pending for a name not yet defined; it knows nothing of instruction words
// and includes only common. A reference is a fixup: it records where its
// words are and what kind they are, and encode, which knows the encoding,
// completes it. The label table maps each defined name to the address and
// line of its first definition. A reference to a name not yet defined is
// kept pending, in the order references are made, until the name is
// defined; then labels hands the name's pending references back, in that
// order, to be completed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// What a label operand stands for, as the statement that holds it says.
enum class reference_kind : std::uint8_t {
    branch,       // the low field takes the distance to the label
    plain,        // the low field takes the label's address
    load_address, // six words load bits 11-0 of the label's address
};

/// One label operand: what it is and where its words go.
struct label_reference {
    reference_kind kind;
    std::uint32_t address;       // its word, or the first of its six words
    std::uint16_t template_word; // branch and plain: the word, low field empty
    std::uint8_t la_register;    // load address: the register loaded
};

/// What is known of a defined label besides its name.
struct label_info {
    std::uint32_t address;
    std::int64_t line; // of its first definition
};

/// A reference made before its label was defined, with the line it was
/// made on.
struct pending_ref {
    label_reference reference;
    std::int64_t line;
    std::uint32_t next_same_name; // the next pending reference of its name
};

/// The references pending for one name, in the order they were made.
class pending_refs {
public:
    static constexpr std::uint32_t none = 0xFFFFFFFF;

    class iterator {
    public:
        iterator(const pending_ref* list, std::uint32_t at) : list_(list), at_(at) {}
        const pending_ref& operator*() const { return list_[at_]; }
        iterator& operator++()
        {
            at_ = list_[at_].next_same_name;
            return *this;
        }
        bool operator==(const iterator& other) const { return at_ == other.at_; }

    private:
        const pending_ref* list_;
        std::uint32_t at_;
    };

    pending_refs(const pending_ref* list, std::uint32_t first) : list_(list), first_(first) {}
    iterator begin() const { return {list_, first_}; }
    iterator end() const { return {list_, none}; }

private:
    const pending_ref* list_;
    std::uint32_t first_;
};

/// Defines the label `name` at location_counter on line_number, unless it
/// was defined before (its first address stands), and hands back the
/// references pending for it, which are no longer pending. With warnings
/// on, warns of a name that reads as a number and of a name defined again,
/// after calling `warn_of_name(name)` (when given) for the caller's own
/// warnings about the name. The references stay readable until the next
/// reference is made.
pending_refs define_label(std::string_view name, void (*warn_of_name)(std::string_view) = nullptr);

/// A reference to the label `name`, made on line_number, whose words the
/// statement has already reserved. Returns the label when it is defined;
/// otherwise keeps the reference pending for it and returns none.
std::optional<label_info> reference_label(std::string_view name, const label_reference& reference);

/// The earliest reference still pending, for the end-of-run report.
struct unresolved_reference {
    std::int64_t line;
    std::string name;
};
std::optional<unresolved_reference> first_pending_reference();

/// Every reference still waiting, in the order made, one for each line
/// and name (a line that names a label twice has one).
std::vector<unresolved_reference> pending_references();

/// Calls visit(name, address) for every defined label, once, with the
/// address that stands (its first definition), in order of definition.
void for_each_label(const std::function<void(std::string_view, std::uint32_t)>& visit);

/// Room enough for a text of every label's name with `bytes_per_label`
/// more bytes each.
std::size_t room_for_labels(std::size_t bytes_per_label);

/// Forgets every label and pending reference.
void reset_labels();
