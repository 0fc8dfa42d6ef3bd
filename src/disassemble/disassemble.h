// The disassembler: a memory image, in any format assemble writes, back to
// an assembly source that assembles to the same image.
//
// This folder owns the disassembler; it reads the machine's tables from
// encode and may include encode's tables and common.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/command_options.h"
#include "common/files.h"

/// Every option of disassemble; "--" (the end of the options) aside. With
/// one argument only --help and --version are read as options.
inline constexpr std::array<command_option, 3> disassemble_option_table{{
    {"-f", option_value::format, false, {}, "read the image in FORMAT (told from its first line when not given)"},
    {"--help", option_value::none, false, {}, "print the usage text"},
    {"--version", option_value::none, false, {}, "print the version"},
}};

/// What disassemble takes besides its options.
inline constexpr option_value disassemble_operand = option_value::image;

/// Reads the words of an image held in memory, its format told from its
/// first line (see read_image.h). A hex image is tokens of 1 to 4
/// hexadecimal digits (either case) separated by any white space. Throws
/// assembly_error naming the first fault.
std::vector<std::uint16_t> parse_hex_image(std::string_view text);

/// The source text of one word at `address` of a program of `word_count`
/// words, without its comment: the canonical form of its instruction, or
/// ".dw" with its signed value when the word is not an instruction's
/// canonical encoding. A branch whose target lies inside the program names
/// its target's label.
std::string statement_for(std::uint16_t word, std::uint32_t address, std::size_t word_count);

/// The address a branch word at `address` names by label, or -1 when it
/// keeps its number (not a branch, target outside the program, or the
/// offset -16, which a label cannot express).
std::int64_t branch_label_target(std::uint16_t word, std::uint32_t address, std::size_t word_count);

/// The whole source for `words`: one statement a line, each with a comment
/// "; AAAA: WWWW", and a label line before every branch target.
std::string disassemble_words(const std::vector<std::uint16_t>& words);

/// disassemble_words for words that change a few at a time (as a source
/// is edited): each call forms again only the lines of the words that
/// differ from the last call's, when their count is the same.
class disassembly_cache {
public:
    /// The same text as disassemble_words(words), valid until the next call.
    const std::string& disassemble(const std::vector<std::uint16_t>& words);

private:
    bool made_ = false;
    std::vector<std::uint16_t> words_; // the words of the last call
    std::vector<std::string> lines_;   // each word's line, its label aside
    std::string source_;
};

/// Runs the disassembler as `disassemble` with the given arguments (argv[0]
/// is the program name). The source is the result's output, which stays
/// empty on failure. Never throws.
run_result run_disassembler(int argc, const char* const* argv);
