// The fields of the words a statement made, as a reader is shown them: an
// instruction word split into opcode, registers and low field, each with
// what it means there (`addi`, `$t0` = 6, `-1`); a data word as its value;
// the six words of an la each with its step. The page's bit strip and the
// language server's hover both show these.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "encode/tables.h"

/// What each of the six words of the load-address sequence does.
inline constexpr std::array<std::string_view, 6> load_address_steps{{
    "$pr = bits 11-8 of the address",
    "r = bits 7-3 of the address",
    "r doubled (1 of 3)",
    "r doubled (2 of 3): the bits move up",
    "r doubled (3 of 3): bits 7-3 in place",
    "r += bits 2-0: r = bits 7-0 of the address",
}};

/// One field of a word.
struct word_field {
    std::string_view name; // a row of word_field_table, or "value" for a data word
    int high_bit;
    int low_bit;
    unsigned bits;         // the field's bits as a number
    std::string meaning;   // what they stand for here: a mnemonic, a register, a value, a label
    bool waiting = false;  // a label not yet defined goes here: the bits are not final
};

/// One word of a statement, its fields from the highest bits.
struct explained_word {
    std::uint16_t word;
    std::vector<word_field> fields;
    std::string_view does; // an la word's step; empty otherwise
};

/// The statement whose words are explained: its mnemonic or directive (any
/// letter case) and the label it names, if any, with whether that label is
/// defined (a label never defined leaves its fields waiting for it).
struct statement_words {
    std::string_view name;
    std::span<const std::uint16_t> words;
    std::string_view label;
    bool label_defined = true;
};

/// The words of `statement`, explained; empty for a name that is neither
/// a mnemonic nor a directive.
std::vector<explained_word> explain_words(const statement_words& statement);

/// The bits of `value` from `high_bit` down to `low_bit`, as '0' and '1'.
std::string bit_text(unsigned value, int high_bit, int low_bit);
