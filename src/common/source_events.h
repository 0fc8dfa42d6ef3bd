// What the assembler reads, token by token, for a tool that shows the
// source (an editor's language server). Each token is reported as a view
// into the text being assembled, with the line number and the location
// counter as they stand when it is reported, so that the tool learns positions, kinds
// and addresses from the assembler itself instead of reading the language
// again. A statement's mnemonic and operands are reported together, once
// it is encoded: off, as in every run of the assembler, that costs one
// test a statement.
#pragma once

#include <cstdint>
#include <string_view>

/// What a token is, as the assembler read it.
enum class source_role : std::uint8_t {
    label_definition, // the name before a label's ':'; location_counter is its address
    label_reference,  // a label operand; in the extended language, a symbol of an expression (or `.`)
    mnemonic,         // the mnemonic of a statement encoded; location_counter is past its words
    directive,        // the name of a data directive stored; location_counter is past its word
    register_name,    // an operand read as one of the sixteen register names
    number,           // an operand or a value read as a number
    comment,          // a comment after a label or a statement, up to the end of its line
                      // (a line that is a comment, is_comment_start after white space, is not reported)
    constant_definition, // the extended language: the name a .equ defines
};

/// One token as reported.
struct source_event {
    source_role role;
    std::string_view text;
    std::int64_t line;     // counting from 1
    std::uint32_t address; // the location counter
    std::uint32_t start;   // a directive: where its words begin (address - start words); otherwise address
};

using source_observer = void (*)(void* context, const source_event& event);

namespace source_events_detail {
extern source_observer observer;
extern void* context;
/// Forms the event and hands it to the observer: out of line, so that a
/// call site pays only the test.
[[gnu::cold, gnu::noinline]] void report(source_role role, std::string_view text);
[[gnu::cold, gnu::noinline]] void report_directive(std::string_view name, std::uint32_t start);
} // namespace source_events_detail

/// True while an observer is set: for a report that needs work first.
inline bool source_observed() { return source_events_detail::observer != nullptr; }

/// Reports `text` as a token of `role`, when an observer is set.
inline void note_source(source_role role, std::string_view text)
{
    if (source_events_detail::observer != nullptr) [[unlikely]]
        source_events_detail::report(role, text);
}

/// Reports the name of a directive done, whose words run from `start` to
/// the location counter (none for one that places no word, as .equ or .org).
inline void note_directive_source(std::string_view name, std::uint32_t start)
{
    if (source_events_detail::observer != nullptr) [[unlikely]]
        source_events_detail::report_directive(name, start);
}

/// Sets the observer (none: nullptr) that note_source calls.
void observe_source(source_observer observer, void* context);
