// Label operands: a reference meets its label here, whether the label was
// defined before the reference was made or after, so each range rule and
// its message exist once.
//
// The load-address sequence is six instructions that bring bits 11-0 of an
// address into a register, since one instruction carries only five bits:
//   addi $pr, $zero, bits 11-8
//   addi r, $zero, bits 7-3
//   add r, r, r   (three times: shift left by 3)
//   addi r, r, bits 2-0
// Bits 15-12 of the address are dropped.

#include "common/fatal.h"
#include "common/source_events.h"
#include "common/state.h"
#include "common/warnings.h"
#include "encode/encode.h"

namespace {

// la carries bits 11-0 of an address.
constexpr std::uint32_t max_load_address = 0xFFF;

/// Ends the statement with an error of `kind` about the reference to
/// `name` made on `reference_line`, to a label defined on `label_line`,
/// when the reference is the line's own; one that was pending is reported
/// for its own line, and the definition's line goes on. `value` is what
/// was out of range: the distance or the address.
[[gnu::cold]] void reference_error(diagnostic_kind kind, bool pending, std::string_view name, std::int64_t value,
                                   std::int64_t reference_line, std::int64_t label_line)
{
    if (pending)
        report_error(kind, {reference_line, name, label_line}, {.token = name, .value = value});
    else
        fatal_error(kind, {reference_line, name, label_line}, {.token = name, .value = value});
}

/// Warns of a label name a reader takes for something else: none at all,
/// a register's, a mnemonic's.
[[gnu::cold, gnu::noinline]] void warn_of_label_name(std::string_view name)
{
    if (name.empty()) {
        warn(diagnostic_kind::empty_label, {name}); // the name's place, before the ':', is marked
        return;
    }
    if (register_index.find(name) >= 0) {
        warn(diagnostic_kind::label_like_register, {name});
        return;
    }
    if (statement_row(name) != nullptr)
        warn(diagnostic_kind::label_like_mnemonic, {name});
}

} // namespace

void complete_reference(const label_reference& reference, std::int64_t reference_line, std::string_view name,
                        const label_info& label)
{
    const bool pending = reference_line != line_number;
    switch (reference.kind) {
    case reference_kind::branch: {
        std::int64_t offset = std::int64_t{label.address} - reference.address - 1;
        if (offset < -max_branch_distance || offset > max_branch_distance) {
            reference_error(diagnostic_kind::branch_range, pending, name, offset, reference_line, label.line);
            return;
        }
        patch_word(reference.address, static_cast<std::uint16_t>(reference.template_word
                                                                  | (static_cast<std::uint64_t>(offset) & low_field_mask)));
        return;
    }
    case reference_kind::load_address:
        if (label.address > max_load_address && warnings_enabled())
            warn_at(reference_line, diagnostic_kind::la_address_truncated,
                    {name, label.address, label.address & max_load_address});
        emit_load_address(reference.address, label.address, reference.la_register);
        return;
    case reference_kind::plain:
        if (label.address > max_plain_address) {
            reference_error(diagnostic_kind::label_address_range, pending, name, label.address, reference_line,
                            label.line);
            return;
        }
        patch_word(reference.address, static_cast<std::uint16_t>(reference.template_word | label.address));
        return;
    }
}

void emit_load_address(std::uint32_t start, std::uint32_t label_address, std::uint8_t la_register)
{
    const unsigned r = la_register;
    const std::uint16_t doubling = instruction_word(add_opcode, r, r, r);
    const std::uint16_t words[6] = {
        instruction_word(addi_opcode, pr_register, 0, (label_address >> 8) & 0xF),
        instruction_word(addi_opcode, r, 0, (label_address >> 3) & 0x1F),
        doubling,
        doubling,
        doubling,
        instruction_word(addi_opcode, r, r, label_address & 0x7),
    };
    for (std::uint32_t i = 0; i < 6; ++i)
        patch_word(start + i, words[i]);
}

void refer_to_label(std::string_view name, const label_reference& reference)
{
    note_source(source_role::label_reference, name);
    if (const std::optional<label_info> label = reference_label(name, reference))
        complete_reference(reference, line_number, name, *label);
}

void define_label_here(std::string_view name)
{
    note_source(source_role::label_definition, name);
    const label_info here{location_counter, line_number};
    // The name's warnings are handed to define_label, so that one test of
    // the flag serves every warning about a definition: a line that only
    // defines a label is the cheapest there is, and a second test there
    // shows (bench/instructions, the labels shape).
    for (const pending_ref& pending : define_label(name, warn_of_label_name))
        complete_reference(pending.reference, pending.line, name, here);
}
