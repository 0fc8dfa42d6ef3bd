// language_facts: prints, as one JSON object on standard output, what the
// editors and shells need to know of the language and of the programs'
// command lines, read from the core's own tables, so that no editor file
// or completion writes a fact again. Built with the programs, never
// installed; the shell completions and editor files are made from its
// output at build time.
//
// The object (every name in lower case; the language ignores letter case
// in mnemonics, registers and directives, as "case_insensitive" says):
//
//   "version":          the project's version, "1.0"
//   "source_extension": ".s", what a source's name holds
//   "case_insensitive": true when mnemonics, registers and directives
//                       are read whatever their letter case
//   "mnemonics":        [{"name": "add", "kind": "instruction" | "pseudo",
//                         "form": "three_registers", "operands": "rA, rB, rC",
//                         "operand_count": 3}, ...] in the table's order;
//                       "operands" is how the operands are written ("" for none)
//   "instructions":     the names of the machine instructions
//   "pseudo_instructions": the names of the others (noop, halt, la)
//   "directives":       [{"name": ".word", "min": -128, "max": 127}, ...],
//                       each fills one word with a value in min..max
//   "extended_directives": [".equ", ...]: the directives the extended
//                       language (--extended) adds
//   "registers":        ["$zero", ...], indexed by register number
//   "comment_starts":   [";", "!", "#"]: a comment runs from one to the
//                       line's end
//   "label_end":        ":", which ends a label, the first word of a line
//   "numbers":          {"starts": "+-0123456789", "digits": "0123456789",
//                        "radix": 10}: a number starts with a byte of
//                       "starts" and is read in decimal
//   "image_formats":    [{"name": "hex", "extension": ".hex"}, ...], in
//                       the core's order
//   "diagnostic_formats": ["plain", "gnu", "json"]
//   "programs":         {"assemble" | "disassemble" | "assemble-lsp" | "assemble-format":
//                         {"operand": a value kind, or "none",
//                          "options": [{"name": "-o", "value": a value kind,
//                                       "joined": false, "choices": [...],
//                                       "summary": "..."}, ...]}}
//
// A value kind is one of "none" (a flag), "file", "source" (FILE.s),
// "image" (a memory image in one of image_formats), "format" (one of
// image_formats' names), "number" (decimal digits) or "choice" (one of
// "choices"). A joined option takes its value after '=' in the same
// argument (--color=never), any other in the next argument (-o PATH).
// "--" ends the options of assemble and disassemble.
#include <cstdio>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "common/command_options.h"
#include "diagnose/diagnostics.h"
#include "common/text.h"
#include "disassemble/disassemble.h"
#include "driver/command_line.h"
#include "driver/driver.h"
#include "encode/tables.h"
#include "format/command.h"
#include "lsp/command_line.h"
#include "output/image_format.h"
#include "parse/scanner.h"

#ifndef ASSEMBLE_VERSION
#error "ASSEMBLE_VERSION is set by the build"
#endif

namespace {

using nlohmann::json;

/// The printable bytes for which `holds` is true, in order.
template <typename Test>
std::string bytes_where(Test holds)
{
    std::string bytes;
    for (char c = '!'; c <= '~'; ++c)
        if (holds(c))
            bytes += c;
    return bytes;
}

json program(option_value operand, std::span<const command_option> options)
{
    json list = json::array();
    for (const command_option& option : options) {
        json choices = json::array();
        for (std::string_view choice : option.choices)
            choices.push_back(choice);
        list.push_back({{"name", option.name},
                        {"value", option_value_name(option.value)},
                        {"joined", option.joined},
                        {"choices", choices},
                        {"summary", option.summary}});
    }
    return {{"operand", option_value_name(operand)}, {"options", list}};
}

/// True when the assembler reads `source` without an error.
bool assembles(const std::string& source) { return assemble_program(source, {}).status == 0; }

} // namespace

int main()
{
    json facts;
    facts["version"] = ASSEMBLE_VERSION;
    facts["source_extension"] = source_extension;

    json mnemonics = json::array(), instructions = json::array(), pseudo = json::array();
    for (std::size_t i = 0; i < statement_table.size(); ++i) {
        const statement_info& row = statement_table[i];
        const bool instruction = i < instruction_count;
        mnemonics.push_back({{"name", row.mnemonic},
                             {"kind", instruction ? "instruction" : "pseudo"},
                             {"form", operand_form_table[static_cast<std::size_t>(row.form)].name},
                             {"operands", operands_of(row.form)},
                             {"operand_count", row.operand_count}});
        (instruction ? instructions : pseudo).push_back(row.mnemonic);
    }
    facts["mnemonics"] = mnemonics;
    facts["instructions"] = instructions;
    facts["pseudo_instructions"] = pseudo;

    json directives = json::array();
    for (const directive_info& info : directive_table)
        directives.push_back({{"name", info.name}, {"min", info.min_value}, {"max", info.max_value}});
    facts["directives"] = directives;
    json extended_directives = json::array();
    for (std::string_view name : extended_directive_names)
        extended_directives.push_back(name);
    facts["extended_directives"] = extended_directives;

    json registers = json::array();
    for (std::string_view name : register_names)
        registers.push_back(name);
    facts["registers"] = registers;

    // Asked of the assembler itself rather than stated here: the first
    // mnemonic, register and directive written in upper case.
    auto upper = [](std::string_view name) {
        std::string text(name);
        for (char& c : text)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        return text;
    };
    const std::string first_register = upper(register_names[0]);
    facts["case_insensitive"] =
        assembles(upper(statement_table[0].mnemonic) + " " + first_register + ", " + first_register + ", "
                  + first_register + "\n")
        && assembles(upper(directive_table[0].name) + " 1\n");

    json comment_starts = json::array();
    for (char c : bytes_where(is_comment_start))
        comment_starts.push_back(std::string(1, c));
    facts["comment_starts"] = comment_starts;
    facts["label_end"] = bytes_where([](char c) { return (classes_of(c) & colon_class) != 0; });
    facts["numbers"] = {{"starts", bytes_where(starts_like_number)},
                        {"digits", bytes_where([](char c) { return c >= '0' && c <= '9'; })},
                        {"radix", 10}};

    json formats = json::array();
    for (int i = 0; i <= static_cast<int>(image_format::bin); ++i) {
        const auto format = static_cast<image_format>(i);
        formats.push_back({{"name", image_format_name(format)}, {"extension", image_extension(format)}});
    }
    facts["image_formats"] = formats;
    facts["diagnostic_formats"] = diagnostic_format_names;

    facts["programs"] = {{"assemble", program(assemble_operand, assemble_option_table)},
                         {"disassemble", program(disassemble_operand, disassemble_option_table)},
                         {"assemble-lsp", program(lsp_operand, lsp_option_table)},
                         {"assemble-format", program(format_operand, format_option_table)}};

    const std::string text = facts.dump(2) + "\n";
    return std::fwrite(text.data(), 1, text.size(), stdout) == text.size() && std::fflush(stdout) == 0 ? 0 : 1;
}
