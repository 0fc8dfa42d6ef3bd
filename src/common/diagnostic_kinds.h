// The table of diagnostic kinds: every error and warning the system can
// report, one row each. A row gives the kind's name in code, its stable
// code for tools, its severity, its plain text (the message of the plain
// format, byte for byte, "%d" and "%s" filled in turn) and its specific
// text (the headline of the gnu and json formats, the language server and
// the page), which takes the plain text's arguments in the same order,
// the line number left out.
//
// A throw site names its kind; nothing ever finds a kind again by reading
// a message's text. Several kinds share one plain text: the explanation
// of an error (src/diagnose) may find a sharper kind than the one thrown,
// one whose plain text is the same, so that the plain format says what it
// always said while the others name the fault precisely. Adding a kind is
// adding one row.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

enum class diagnostic_severity : std::uint8_t { error, warning, note };

// X(name, code, severity, plain text, specific text)
#define ASSEMBLE_DIAGNOSTIC_KINDS(X)                                                                                  \
    /* statements the parser cannot read */ \
    X(malformed_statement, "malformed-statement", error, "Line %d: Malformed instruction or incorrect number of arguments\n", "malformed statement") \
    X(unknown_mnemonic, "unknown-mnemonic", error, "Line %d: Malformed instruction or incorrect number of arguments\n", "unknown instruction '%s'") \
    X(missing_label_colon, "missing-label-colon", error, "Line %d: Malformed instruction or incorrect number of arguments\n", "expected ':' after label '%s'") \
    X(second_label, "second-label", error, "Line %d: Malformed instruction or incorrect number of arguments\n", "expected an instruction after label '%s', found the label '%s'") \
    X(label_blank, "label-blank", error, "Line %d: Malformed instruction or incorrect number of arguments\n", "a label name cannot hold a blank: '%s'") \
    X(glued_comment, "glued-comment", error, "Line %d: Malformed instruction or incorrect number of arguments\n", "'%s' after '%s' starts no comment: a comment needs a blank before it") \
    X(operand_count, "operand-count", error, "Line %d: Malformed instruction or incorrect number of arguments\n", "too few operands for %s") \
    X(empty_operand, "empty-operand", error, "Line %d: Malformed instruction or incorrect number of arguments\n", "empty operand between '%s' and ','") \
    X(missing_offset, "missing-offset", error, "Line %d: Malformed instruction or incorrect number of arguments\n", "missing offset before '('") \
    X(missing_base, "missing-base", error, "Line %d: Malformed instruction or incorrect number of arguments\n", "missing base register after '%s'") \
    X(missing_value, "missing-value", error, "Line %d: Malformed instruction or incorrect number of arguments\n", "missing value after '%s'") \
    X(missing_comma, "missing-comma", error, "Line %d: Malformed instruction or incorrect number of arguments\n", "missing ',' between '%s' and '%s'") \
    X(too_many_operands, "too-many-operands", error, "Line %d: Unrecognized register name '%s'\n", "%s too many for %s") \
    X(stray_comma, "stray-comma", error, "Line %d: Unrecognized register name '%s'\n", "stray ',' after '%s'") \
    X(label_colon, "label-colon", error, "Line %d: Label '%s' must be terminated with ':'\n", "blank between label '%s' and its ':'") \
    /* operands */ \
    X(register_name, "register-name", error, "Line %d: Unrecognized register name '%s'\n", "unknown register '%s'") \
    X(expected_register, "expected-register", error, "Line %d: Unrecognized register name '%s'\n", "expected a register, found %s") \
    X(expected_label, "expected-label", error, "%d: Unresolved reference to undefined label '%s'.\n", "expected a label, found %s") \
    X(expected_number_or_label, "expected-number-or-label", error, "%d: Unresolved reference to undefined label '%s'.\n", "expected a value or a label, found %s") \
    X(immediate_range, "immediate-range", error, "Line %d: Immediate value %d out of range, 5-bits allowed\n", "immediate value %s out of range, 5 bits allowed") \
    X(control_code_range, "control-code-range", error, "Line %d: Control code '%d' out of range, must be 0-3, inclusive\n", "control code %s out of range, must be 0-3") \
    X(unknown_directive, "unknown-directive", error, "Line %d: Unknown data type '%s'\n", "unknown directive '%s'") \
    X(data_range, "data-range", error, "Line %d: Data value out of range for the specified data type\n", "data value %s out of range for %s") \
    /* labels and memory */ \
    X(branch_range, "branch-range", error, "Line %d: Reference to label '%s' on line %d is too far away for branch\n", "label '%s' (line %d) is too far away for a branch") \
    X(label_address_range, "label-address-range", error, "Line %d: Reference to label '%s' on line %d has too large an address\n", "label '%s' (line %d) has too large an address for the low field") \
    X(memory_full, "memory-full", error, "Line %d: Program does not fit in memory of 65536 words\n", "program does not fit in memory of 65536 words") \
    X(unresolved_label, "unresolved-label", error, "%d: Unresolved reference to undefined label '%s'.\n", "undefined label '%s'") \
    X(out_of_memory, "out-of-memory", error, "Line %d: Out of memory\n", "out of memory") \
    /* files */ \
    X(source_unreadable, "source-unreadable", error, "File %s not found or could not be opened.\n", "File %s not found or could not be opened.") \
    X(output_unwritable, "output-unwritable", error, "Could not open output file for writing.\n", "Could not open output file for writing.") \
    X(output_write_failed, "output-write-failed", error, "Could not write output file.\n", "Could not write output file.") \
    X(standard_output_failed, "standard-output-failed", error, "Could not write to standard output.\n", "Could not write to standard output.") \
    X(output_not_restored, "output-not-restored", error, "Could not write output file; %s.\n",                        \
      "Could not write output file; %s.")                                                                             \
    X(temporary_left, "temporary-left", error, "Could not remove the temporary file %s; the outputs are written.\n", \
      "Could not remove the temporary file %s; the outputs are written.")                                            \
    /* warnings (-W); the plain format puts "Line N: warning: " in front */ \
    X(ignored_text, "ignored-text", warning, "text '%s' after the last operand is ignored\n", "text '%s' after the last operand is ignored") \
    X(not_decimal, "not-decimal", warning, "'%s' is not a decimal number; it reads as %d\n", "'%s' is not a decimal number; it reads as %d") \
    X(label_as_data, "label-as-data", warning, "'%s' is not a decimal number; it reads as %d\n", "a label cannot be a data value: '%s' reads as %d") \
    X(extra_operand, "extra-operand", warning, "'%s' is not a decimal number; it reads as %d\n", "one operand too many for %s; '%s' is ignored") \
    X(unclosed_base, "unclosed-base", warning, "base register '%s' lacks its closing ')'\n", "base register '%s' lacks its closing ')'") \
    X(label_redefined, "label-redefined", warning, "label '%s' is defined again; its definition on line %d stands\n", "label '%s' is defined again; its definition on line %d stands") \
    X(label_reads_as_number, "label-reads-as-number", warning, "label '%s' begins with a digit or a sign, so a reference to it reads as a number\n", "label '%s' begins with a digit or a sign, so a reference to it reads as a number") \
    X(label_like_register, "label-like-register", warning, "label '%s' is named like a register\n", "label '%s' is named like a register") \
    X(label_like_mnemonic, "label-like-mnemonic", warning, "label '%s' is named like an instruction or directive\n", "label '%s' is named like an instruction or directive") \
    X(empty_label, "empty-label", warning, "label with an empty name\n", "label with an empty name") \
    X(la_address_truncated, "la-address-truncated", warning, "la of label '%s' at address %d loads %d: bits 15-12 of the address are dropped\n", "la of label '%s' at address %d loads %d: bits 15-12 of the address are dropped") \
    X(five_bits_signed, "five-bits-signed", warning, "value %d does not fit in five bits; it is stored as %d\n", "value %d does not fit in five bits; it is stored as %d") \
    X(branch_offset_wraps, "branch-offset-wraps", warning, "branch offset %d is outside -16..15; it is read as %d\n", "branch offset %d is outside -16..15; it is read as %d") \
    /* the extended language (--extended) */ \
    X(malformed_number, "malformed-number", error, "Line %d: Malformed number '%s'\n", "malformed number '%s'") \
    X(number_too_wide, "number-too-wide", error, "Line %d: Number '%s' does not fit in 32 bits\n", "number '%s' does not fit in 32 bits") \
    X(malformed_character, "malformed-character", error, "Line %d: Malformed character '%s'\n", "malformed character literal %s") \
    X(expected_value, "expected-value", error, "Line %d: Expected a value after '%s'\n", "expected a value after '%s'") \
    X(unexpected_in_expression, "unexpected-in-expression", error, "Line %d: Expected a value after '%s', found '%s'\n", "expected a value after '%s', found '%s'") \
    X(unexpected_value_start, "unexpected-value-start", error, "Line %d: Expected a value, found '%s'\n", "expected a value, found '%s'") \
    X(missing_parenthesis, "missing-parenthesis", error, "Line %d: Missing ')' in '%s'\n", "missing ')' in '%s'") \
    X(unclosed_string, "unclosed-string", error, "Line %d: String %s is not closed with '\"'\n", "string %s is not closed with '\"'") \
    X(unknown_escape, "unknown-escape", error, "Line %d: Unknown escape '%s' in a string\n", "unknown escape '%s' in a string") \
    X(directive_form, "directive-form", error, "Line %d: %s takes %s\n", "%s takes %s") \
    X(equ_form, "equ-form", error, "Line %d: %s takes a name and a value: .equ NAME, value\n", "%s takes a name and a value: .equ NAME, value") \
    X(string_expected, "string-expected", error, "Line %d: %s takes a string in double quotes\n", "%s takes a string in double quotes") \
    X(include_not_regular, "include-not-regular", error, "Line %d: Included file '%s' is not a regular file\n", "included file '%s' is not a regular file") \
    X(include_not_found, "include-not-found", error, "Line %d: Included file '%s' not found; looked for %s\n", "included file '%s' not found; looked for %s") \
    X(include_too_deep, "include-too-deep", error, "Line %d: Includes are nested more than %d deep\n", "includes are nested more than %d deep") \
    X(include_cycle, "include-cycle", error, "Line %d: File '%s' includes itself\n", "file '%s' includes itself") \
    X(value_range, "value-range", error, "Line %d: Value %d%s does not fit in five bits\n", "value %d%s does not fit in five bits") \
    X(branch_target_range, "branch-target-range", error, "Line %d: Branch to %s%s is %d words away; a branch reaches -15 to 15\n", "branch to %s%s is %d words away; a branch reaches -15 to 15") \
    X(control_code_value_range, "control-code-value-range", error, "Line %d: Control code %d%s out of range, must be 0-3, inclusive\n", "control code %d%s out of range, must be 0-3, inclusive") \
    X(address_range, "address-range", error, "Line %d: Address %d%s is outside memory (0 to 65536)\n", "address %d%s is outside memory (0 to 65536)") \
    X(data_value_range, "data-value-range", error, "Line %d: Value %d%s does not fit in %s (%d to %d)\n", "value %d%s does not fit in %s (%d to %d)") \
    X(expression_fault, "expression-fault", error, "Line %d: %s in '%s'\n", "%s in '%s'") \
    X(value_not_known, "value-not-known", error, "Line %d: The %s '%s' must be known where it is written; '%s' is not defined yet\n", "the %s '%s' must be known where it is written; '%s' is not defined yet") \
    X(constant_name, "constant-name", error, "Line %d: '%s' is not a name for a constant\n", "'%s' is not a name for a constant") \
    X(constant_redefined, "constant-redefined", error, "Line %d: Constant '%s' is already defined on line %d\n", "constant '%s' is already defined on line %d") \
    X(constant_is_label, "constant-is-label", error, "Line %d: '%s' is already a label, defined on line %d\n", "'%s' is already a label, defined on line %d") \
    X(label_is_constant, "label-is-constant", error, "Line %d: '%s' is already a constant, defined on line %d\n", "'%s' is already a constant, defined on line %d") \
    X(negative_count, "negative-count", error, "Line %d: Count %d%s is negative\n", "count %d%s is negative") \
    X(fill_value_range, "fill-value-range", error, "Line %d: Value %d%s does not fit in a word (-32768 to 65535)\n", "value %d%s does not fit in a word (-32768 to 65535)") \
    X(address_overlap, "address-overlap", error, "Line %d: Address %s is written by line %d and by line %d\n", "address %s is written by line %d and by line %d") \
    X(five_bits_signed_value, "five-bits-signed-value", warning, "value %d%s does not fit in five bits; it is stored as %d\n", "value %d%s does not fit in five bits; it is stored as %d") \
    X(la_value_truncated, "la-value-truncated", warning, "la of '%s' at address %d loads %d: bits 15-12 of the address are dropped\n", "la of '%s' at address %d loads %d: bits 15-12 of the address are dropped") \
    /* the disassembler's input */                                                                                     \
    X(image_ends_early, "image-ends-early", error, "Line %d: expected %s, found the end of the file\n",                \
      "expected %s, found the end of the file")                                                                       \
    X(image_unexpected, "image-unexpected", error, "Line %d: expected %s, found '%s'\n", "expected %s, found '%s'")    \
    X(image_not_word, "image-not-word", error, "Word %d: '%s' is not a hexadecimal word of 1 to 4 digits\n",          \
      "'%s' is not a hexadecimal word of 1 to 4 digits")                                                              \
    X(image_too_large, "image-too-large", error, "Word %d: Program does not fit in memory of 65536 words\n",          \
      "Program does not fit in memory of 65536 words")                                                                \
    X(image_address, "image-address", error, "Line %d: '%s' is not an address from @0 to @FFFF\n",                    \
      "'%s' is not an address from @0 to @FFFF")                                                                      \
    X(image_run, "image-run", error,                                                                                  \
      "Word %d: '%s' is not a run COUNT*WORD of hexadecimal words of 1 to 4 digits\n",                                \
      "'%s' is not a run COUNT*WORD of hexadecimal words of 1 to 4 digits")                                           \
    X(image_width, "image-width", error, "Line %d: WIDTH '%s' is not 16, the bits of a word\n",                       \
      "WIDTH '%s' is not 16, the bits of a word")                                                                     \
    X(image_depth, "image-depth", error, "Line %d: DEPTH '%s' is not a number of words\n",                            \
      "DEPTH '%s' is not a number of words")                                                                          \
    X(image_radix_name, "image-radix-name", error, "Line %d: radix '%s' is not HEX\n", "radix '%s' is not HEX")        \
    X(image_depth_too_large, "image-depth-too-large", error,                                                          \
      "Line %d: DEPTH '%s' is more than the 65536 words of memory\n",                                                 \
      "DEPTH '%s' is more than the 65536 words of memory")                                                            \
    X(image_address_depth, "image-address-depth", error, "Line %d: '%s' is not an address below DEPTH\n",             \
      "'%s' is not an address below DEPTH")                                                                           \
    X(image_past_depth, "image-past-depth", error, "Line %d: '%s' is a word past DEPTH or past its range\n",          \
      "'%s' is a word past DEPTH or past its range")                                                                  \
    X(image_radix_number, "image-radix-number", error, "Line %d: radix '%s' is not 16\n", "radix '%s' is not 16")     \
    X(image_odd_bytes, "image-odd-bytes", error,                                                                      \
      "Word %d: the image ends after half a word (an odd number of bytes)\n",                                          \
      "the image ends after half a word (an odd number of bytes)")

enum class diagnostic_kind : std::uint8_t {
#define ASSEMBLE_KIND_NAME(name, code, severity, plain, specific) name,
    ASSEMBLE_DIAGNOSTIC_KINDS(ASSEMBLE_KIND_NAME)
#undef ASSEMBLE_KIND_NAME
};

/// How a kind's plain text names its line: "Line %d: " or "%d: " in
/// front, the line number then being the first argument; or not at all.
enum class line_prefix : std::uint8_t { none, line_word, number };

struct diagnostic_kind_info {
    diagnostic_kind kind;
    std::string_view code;
    diagnostic_severity severity;
    std::string_view plain;
    std::string_view specific;
    line_prefix prefix;
};

namespace diagnostic_kinds_detail {
constexpr line_prefix prefix_of(std::string_view plain)
{
    if (plain.starts_with("Line %d: "))
        return line_prefix::line_word;
    if (plain.starts_with("%d: "))
        return line_prefix::number;
    return line_prefix::none;
}
} // namespace diagnostic_kinds_detail

inline constexpr std::array diagnostic_kinds{
#define ASSEMBLE_KIND_ROW(name, code, severity, plain, specific)                                                       \
    diagnostic_kind_info{diagnostic_kind::name, code, diagnostic_severity::severity, plain, specific,                  \
                         diagnostic_kinds_detail::prefix_of(plain)},
    ASSEMBLE_DIAGNOSTIC_KINDS(ASSEMBLE_KIND_ROW)
#undef ASSEMBLE_KIND_ROW
};

/// The row of `kind`.
constexpr const diagnostic_kind_info& kind_info(diagnostic_kind kind)
{
    return diagnostic_kinds[static_cast<std::size_t>(kind)];
}

/// The stable code of `kind`.
constexpr std::string_view code_of(diagnostic_kind kind)
{
    return kind_info(kind).code;
}

namespace diagnostic_kinds_detail {
constexpr bool codes_distinct()
{
    for (std::size_t i = 0; i < diagnostic_kinds.size(); ++i)
        for (std::size_t j = i + 1; j < diagnostic_kinds.size(); ++j)
            if (diagnostic_kinds[i].code == diagnostic_kinds[j].code)
                return false;
    return true;
}
constexpr bool ends_in_line_feed()
{
    for (const diagnostic_kind_info& row : diagnostic_kinds)
        if (!row.plain.ends_with('\n') || row.specific.ends_with('\n'))
            return false;
    return true;
}
} // namespace diagnostic_kinds_detail

static_assert(diagnostic_kinds_detail::codes_distinct(), "each kind has a code of its own");
static_assert(diagnostic_kinds_detail::ends_in_line_feed(), "a plain text ends its line; a headline does not");
