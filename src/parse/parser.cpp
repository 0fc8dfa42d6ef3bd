// The statement parser.
//
//   line      := [white] [label] [white] (comment | statement | nothing)
//   label     := first word of the line, if it holds a ':'
//   statement := directive value | mnemonic operands
//
// Each operand ends at its own set of characters (below); white space is
// skipped before each. Text after the last operand a form reads is never
// looked at. The operands are handed on as views into the line, none when
// the line ended before them.
#include "parse/parser.h"

#include "common/fatal.h"
#include "common/state.h"
#include "encode/encode.h"
#include "labels/labels.h"
#include "parse/tokens.h"

namespace {

constexpr delimiter_set word_end(" \t\n\r");
constexpr delimiter_set value_end(" \t\r\n;");
constexpr delimiter_set first_operand_end(",");
constexpr delimiter_set second_operand_end(",(");
constexpr delimiter_set third_operand_end(" );\t\n\r");
constexpr delimiter_set last_operand_end(" ;\t\n\r");

/// The mnemonics, in the order the statement forms are tried.
enum class mnemonic_kind { jalr, spop, noop, halt, la, add, nand, addi, lw, sw, beq };
constexpr name_index<11> mnemonic_index(
    std::array<std::string_view, 11>{"jalr", "spop", "noop", "halt", "la", "add", "nand", "addi", "lw", "sw", "beq"});

/// Width of the load-address sequence that `la` stands for.
constexpr std::uint32_t load_address_words = 6;

bool is_comment_start(char c)
{
    return c == ';' || c == '!' || c == '#';
}

operand next_operand(std::string_view& cursor, const delimiter_set& end)
{
    skip_spaces(cursor);
    return next_token(cursor, end);
}

void assemble_load_address(std::string_view& cursor)
{
    operand register_text = next_operand(cursor, first_operand_end);
    operand label = next_operand(cursor, last_operand_end);
    if (!register_text || register_text->empty() || !label || label->empty())
        malformed_statement();
    std::uint8_t la_register = register_number(*register_text);
    require_room(load_address_words);
    reference_label(*label, 0, la_register);
    location_counter += load_address_words;
}

/// Assembles the statement whose mnemonic is `mnemonic`; `cursor` is the
/// rest of the line after it.
void assemble_statement(std::string_view mnemonic, std::string_view cursor)
{
    if (mnemonic.front() == '.') {
        emit_data(mnemonic, next_operand(cursor, value_end));
        return;
    }
    switch (static_cast<mnemonic_kind>(mnemonic_index.find(mnemonic))) {
    case mnemonic_kind::jalr: {
        operand first = next_operand(cursor, first_operand_end);
        operand second = next_operand(cursor, last_operand_end);
        encode_instruction(first, mnemonic, second, std::nullopt);
        break;
    }
    case mnemonic_kind::spop:
        encode_instruction(next_operand(cursor, last_operand_end), mnemonic, std::nullopt, std::nullopt);
        break;
    case mnemonic_kind::noop:
        encode_instruction("$zero", "add", "$zero", "$zero");
        break;
    case mnemonic_kind::halt:
        encode_instruction("0", "spop", std::nullopt, std::nullopt);
        break;
    case mnemonic_kind::la:
        assemble_load_address(cursor);
        return;
    case mnemonic_kind::add:
    case mnemonic_kind::nand:
    case mnemonic_kind::addi:
    case mnemonic_kind::lw:
    case mnemonic_kind::sw:
    case mnemonic_kind::beq: {
        operand first = next_operand(cursor, first_operand_end);
        operand second = next_operand(cursor, second_operand_end);
        operand third = next_operand(cursor, third_operand_end);
        encode_instruction(first, mnemonic, second, third);
        break;
    }
    default:
        if (!cursor.empty() && cursor.front() == ':')
            fatal_error("Line %d: Label '%s' must be terminated with ':'\n", {line_number, mnemonic});
        malformed_statement();
    }
    location_counter += 1;
}

} // namespace

void assemble_line(std::string_view line)
{
    std::string_view cursor = line;
    skip_spaces(cursor);
    if (cursor.empty() || is_comment_start(cursor.front()))
        return;

    std::string_view first_word = *next_token(cursor, word_end);
    skip_spaces(cursor);

    const std::size_t colon = find_byte(first_word, ':');
    if (colon == first_word.size()) {
        assemble_statement(first_word, cursor);
        return;
    }

    define_label(first_word);
    // Text right after the ':' starts the statement, as if a space stood
    // there; otherwise the statement starts after the white space that
    // followed the label. A vertical tab or form feed does not end the
    // first word, so one right after the ':' is still in it: skip white
    // space of all six kinds there too.
    if (colon + 1 < first_word.size()) {
        cursor = line.substr(static_cast<std::size_t>(first_word.data() - line.data()) + colon + 1);
        skip_spaces(cursor);
    }
    if (cursor.empty() || is_comment_start(cursor.front()))
        return;
    // White space after the mnemonic is not skipped here: the ':' test
    // looks at the character right after the one that ended it.
    std::string_view mnemonic = *next_token(cursor, word_end);
    assemble_statement(mnemonic, cursor);
}
