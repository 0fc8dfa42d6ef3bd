#include "lsp/features.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "common/text.h"
#include "disassemble/disassemble.h"
#include "driver/driver.h"
#include "encode/encode.h"
#include "encode/tables.h"
#include "encode/word_fields.h"
#include "lsp/word_fields.h"
#include "parse/expression.h"
#include "parse/reading.h"

namespace {

/// What each statement is, as docs/language.md describes it: how it is
/// written and what the machine does. The one place the server holds
/// this text.
struct statement_help {
    std::string_view name;
    std::string_view written;
    std::string_view does;
};
constexpr std::array<statement_help, 21> statement_helps{{
    {"add", "add rA, rB, rC", "rA = rB + rC"},
    {"nand", "nand rA, rB, rC", "rA = not (rB and rC)"},
    {"addi", "addi rA, rB, value", "rA = rB + value"},
    {"lw", "lw rA, value(rB)", "rA = memory[rB + value]"},
    {"sw", "sw rA, value(rB)", "memory[rB + value] = rA"},
    {"beq", "beq rA, rB, target", "if rA = rB, continue at target"},
    {"jalr", "jalr rA, rB", "rB = address of the next word, then continue at rA"},
    {"spop", "spop code", "special operation 0-3; spop 0 halts"},
    {"noop", "noop", "does nothing: add $zero, $zero, $zero"},
    {"halt", "halt", "halts the machine: spop 0"},
    {"la", "la r, label", "loads bits 11-0 of the label's address: bits 11-8 into $pr, bits 7-0 into r"},
    {".word", ".word n", "stores n in one word"},
    {".byte", ".byte n", "stores n in one word"},
    {".dw", ".dw n", "stores n in one word"},
    // The extended language's directives, after the base language's rows.
    {".equ", ".equ NAME, value", "defines the constant NAME; places no word"},
    {".org", ".org address", "moves the location counter to address; places no word"},
    {".fill", ".fill count, value", "writes count words of value"},
    {".space", ".space count", "writes count zero words"},
    {".ascii", ".ascii \"text\"", "writes one word per character of text"},
    {".asciz", ".asciz \"text\"", "writes one word per character of text, then a 0 word"},
    {".include", ".include \"file\"", "assembles the lines of file in its place"},
}};

constexpr std::size_t base_helps = statement_helps.size() - extended_directive_names.size();
static_assert(
    [] {
        for (std::size_t i = 0; i < extended_directive_names.size(); ++i)
            if (statement_helps[base_helps + i].name != extended_directive_names[i])
                return false;
        return true;
    }(),
    "the extended rows follow the extended directives' table, in its order");

/// The row of a mnemonic or directive of the level the document is read at.
const statement_help* help_for(std::string_view name, bool extended)
{
    const std::size_t rows = extended ? statement_helps.size() : base_helps;
    for (std::size_t i = 0; i < rows; ++i)
        if (same_ignoring_case(statement_helps[i].name, name))
            return &statement_helps[i];
    return nullptr;
}

const directive_info* directive_for(std::string_view name)
{
    for (const directive_info& info : directive_table)
        if (same_ignoring_case(info.name, name))
            return &info;
    return nullptr;
}

int register_for(std::string_view name)
{
    for (std::size_t i = 0; i < register_names.size(); ++i)
        if (same_ignoring_case(register_names[i], name))
            return static_cast<int>(i);
    return -1;
}

std::string hex4(std::uint32_t value)
{
    char text[16];
    std::snprintf(text, sizeof text, "%04X", value);
    return text;
}

std::string bits(int high, int low)
{
    return high == low ? "bit " + std::to_string(low) : "bits " + std::to_string(high) + "-" + std::to_string(low);
}

/// The fields of an instruction word of `row`'s form.
std::string encoding_fields(const statement_info& row)
{
    const std::string opcode = "opcode " + std::to_string(opcode_of(row.word)) + " in " + bits(15, opcode_shift);
    const std::string ra = bits(opcode_shift - 1, first_register_shift);
    const std::string rb = bits(first_register_shift - 1, second_register_shift);
    const std::string low = bits(second_register_shift - 1, 0);
    switch (row.form) {
    case operand_form::three_registers:
        return opcode + ", rA in " + ra + ", rB in " + rb + ", rC in " + low;
    case operand_form::registers_and_value:
        return opcode + ", rA in " + ra + ", rB in " + rb + ", value in " + low
               + " (a number's low five bits, or a label's address, at most 31)";
    case operand_form::registers_and_target:
        return opcode + ", rA in " + ra + ", rB in " + rb + ", target in " + low
               + " (a number as written, or the distance label - branch - 1, -15 to 15)";
    case operand_form::value_and_base:
        return opcode + ", rA in " + ra + ", base register rB in " + rb + ", value in " + low;
    case operand_form::two_registers:
        return opcode + ", rA in " + ra + ", rB in " + rb + ", " + low + " are 0";
    case operand_form::control_code:
        return opcode + ", code in " + bits(1, 0) + " (0 to " + std::to_string(max_control_code) + ")";
    case operand_form::no_operands:
        return "the one word " + hex4(row.word);
    case operand_form::load_address:
        return "six words: addi $pr, $zero, bits 11-8; addi r, $zero, bits 7-3; add r, r, r three times; "
               "addi r, r, bits 2-0";
    }
    return {};
}

/// The hover text of a mnemonic or a directive.
std::string statement_text(std::string_view name, bool extended)
{
    const statement_help* help = help_for(name, extended);
    if (help == nullptr)
        return "`" + std::string(name) + "` is no directive: the directives are .word, .byte and .dw";
    std::string text = "`" + std::string(help->written) + "`: " + std::string(help->does);
    if (const statement_info* row = statement_row(name)) {
        text += "\n\nEncoding: " + encoding_fields(*row);
    } else if (const directive_info* info = directive_for(name)) {
        text += ", " + std::to_string(info->min_value) + " to " + std::to_string(info->max_value)
                + " (a negative value as its 16-bit two's complement)";
    }
    return text;
}

/// The address and words of a placed statement.
std::string placed_text(const document& doc, const placed_statement& statement)
{
    const document_analysis& analysis = doc.analysis();
    const std::string address = hex4(statement.address) + " (" + std::to_string(statement.address) + ")";
    if (!statement.emitted)
        return "Not assembled: this line has an error (it would start at address " + address + ")";
    // A reference to a label never defined leaves its words as reserved.
    for (const line_message& message : analysis.messages)
        if (message.line == statement.line && message.kind == diagnostic_kind::unresolved_label)
            return "Address " + address + ", " + std::to_string(statement.words) + (statement.words == 1 ? " word" : " words")
                   + ": not complete, since label '" + std::string(doc.text().substr(message.range.start, message.range.end - message.range.start))
                   + "' is never defined";
    std::string text = "Address " + address + ":";
    // A .fill or .space may place thousands of words: the first few show.
    constexpr std::uint32_t shown_words = 8;
    for (std::uint32_t i = 0; i < std::min(statement.words, shown_words); ++i)
        text += " " + hex4(analysis.image[statement.address + i]);
    if (statement.words > shown_words)
        text += " ... (" + std::to_string(statement.words) + " words)";
    if (statement.words == 0)
        text += " no words";
    if (statement.words > 1 && doc.analysis().tokens[statement.token].role == source_role::mnemonic) {
        for (std::uint32_t i = 0; i < statement.words; ++i) {
            const std::uint32_t at = statement.address + i;
            text += "\n- `" + hex4(analysis.image[at]) + "` " + statement_for(analysis.image[at], at, 0);
            if (i < load_address_steps.size())
                text += ": " + std::string(load_address_steps[i]);
        }
    } else if (doc.analysis().tokens[statement.token].role == source_role::mnemonic) {
        text += " = `" + statement_for(analysis.image[statement.address], statement.address, 0) + "`";
    }
    return text;
}

std::uint32_t defining_line(const document& doc, std::string_view name, std::uint32_t& address, bool& defined)
{
    const auto& definitions = doc.analysis().first_definitions;
    auto found = definitions.find(name);
    defined = found != definitions.end();
    if (!defined)
        return 0;
    const source_token& token = doc.analysis().tokens[found->second];
    address = token.address;
    return token.line;
}

/// The fields of the line's words as a table, after a blank line.
std::string fields_section(const document& doc, std::uint32_t line)
{
    const std::string table = word_fields_markdown(words_on_line(doc, line));
    return table.empty() ? table : "\n\n" + table;
}

byte_range range_of(const source_token& token)
{
    return {token.offset, token.offset + token.length};
}

hover_answer markdown(std::string text, std::optional<byte_range> range = std::nullopt)
{
    return {markup_kind::markdown, std::move(text), range};
}

/// True for a token that names a label, or a constant of the extended
/// language (`.`, the location, names neither).
bool names_symbol(source_role role)
{
    return role == source_role::label_definition || role == source_role::label_reference
           || role == source_role::constant_definition;
}

bool is_label(const document& doc, const source_token* token)
{
    return token != nullptr && names_symbol(token->role) && !(doc.analysis().extended && doc.text_of(*token) == ".");
}

/// The value of the extended language's constant `name`, if it is one.
std::optional<std::int32_t> constant_value(const document& doc, std::string_view name)
{
    for (const auto& [constant, value] : doc.analysis().constants)
        if (constant == name)
            return value;
    return std::nullopt;
}

/// Every label (or constant) token named `name`, in order.
template <typename Visit>
void for_each_label_token(const document& doc, std::string_view name, Visit visit)
{
    for (const source_token& token : doc.analysis().tokens)
        if (names_symbol(token.role) && doc.text_of(token) == name)
            visit(token);
}

} // namespace

namespace {

/// The mnemonic or directive as written on `line` (after its label), when
/// it is one the language knows: a line whose statement failed has no
/// tokens, yet its form is what a student wants to see there.
std::optional<std::pair<std::size_t, std::string_view>> statement_word_on(const document& doc, std::uint32_t line)
{
    const std::optional<line_part> word = read_line(doc.lines().line_text(doc.text(), line)).mnemonic;
    if (!word || help_for(word->text, doc.analysis().extended) == nullptr)
        return std::nullopt;
    return std::pair{doc.lines().line_start(line) + word->offset, word->text};
}

} // namespace

std::optional<hover_answer> hover(const document& doc, std::size_t offset)
{
    const source_token* token = doc.token_at(offset);
    const auto line = static_cast<std::uint32_t>(doc.lines().line_of(offset));
    const placed_statement* statement = doc.statement_on(line);
    if (statement == nullptr || !statement->emitted) {
        const bool has_error = std::any_of(doc.analysis().messages.begin(), doc.analysis().messages.end(),
                                           [&](const line_message& m) {
                                               return m.line == line && m.severity == diagnostic_severity::error;
                                           });
        if (has_error && (token == nullptr || token->role != source_role::comment))
            if (const auto word = statement_word_on(doc, line))
                return markdown(statement_text(word->second, doc.analysis().extended),
                                byte_range{word->first, word->first + word->second.size()});
    }
    auto with_range = [&](std::string text) { return markdown(std::move(text), range_of(*token)); };
    if (token == nullptr || token->role == source_role::comment) {
        if (statement == nullptr)
            return std::nullopt;
        return markdown(placed_text(doc, *statement) + fields_section(doc, line));
    }
    const std::string_view text = doc.text_of(*token);
    switch (token->role) {
    case source_role::mnemonic:
    case source_role::directive: {
        std::string answer = statement_text(text, doc.analysis().extended);
        if (statement != nullptr)
            answer += "\n\n" + placed_text(doc, *statement) + fields_section(doc, line);
        return with_range(std::move(answer));
    }
    case source_role::register_name:
        return with_range("Register `" + std::string(text) + "`: number " + std::to_string(register_for(text)));
    case source_role::constant_definition:
    case source_role::label_definition:
    case source_role::label_reference: {
        if (text == "." && statement != nullptr)
            return with_range("`.`: the address of this statement, 0x" + hex4(statement->address) + " ("
                              + std::to_string(statement->address) + ")");
        if (const std::optional<std::int32_t> value = constant_value(doc, text)) {
            const auto& definitions = doc.analysis().first_definitions;
            const auto found = definitions.find(text);
            std::string answer = "Constant `" + std::string(text) + "`: value " + std::to_string(*value);
            if (*value >= 0 && *value <= 0xFFFF)
                answer += " (0x" + hex4(static_cast<std::uint32_t>(*value)) + ")";
            if (found != definitions.end())
                answer += ", defined on line " + std::to_string(doc.analysis().tokens[found->second].line + 1);
            return with_range(std::move(answer));
        }
        std::uint32_t address = 0;
        bool defined = false;
        const std::uint32_t defined_on = defining_line(doc, text, address, defined);
        if (!defined)
            return with_range("Label `" + std::string(text) + "`: not defined");
        return with_range("Label `" + std::string(text) + "`: address 0x" + hex4(address) + " ("
                          + std::to_string(address) + "), defined on line " + std::to_string(defined_on + 1));
    }
    case source_role::number: {
        std::int64_t read_as = convert_number(text).value;
        if (doc.analysis().extended) {
            // The extended language's literals: 0x, 0b, 'c'.
            try {
                expression literal;
                read_expression(text, literal);
                read_as = literal.is_plain_number() && literal.items.size() == 1 ? literal.items[0].value : read_as;
            } catch (const assembly_error&) {
            }
        }
        std::string answer = "`" + std::string(text) + "` reads as " + std::to_string(read_as);
        // The warning the assembler placed on this text, if any, says why:
        // found by its range, as the assembler placed it.
        const std::size_t token_end = token->offset + token->length;
        for (const line_message& message : doc.analysis().messages)
            if (message.severity == diagnostic_severity::warning && message.range.start < token_end
                && std::max(message.range.end, message.range.start + 1) > token->offset)
                answer += "\n\nwarning: " + message.message;
        return with_range(std::move(answer));
    }
    case source_role::comment:
        break;
    }
    return std::nullopt;
}

std::optional<signature_answer> signature_help(const document& doc, std::size_t offset)
{
    const auto line = static_cast<std::uint32_t>(doc.lines().line_of(offset));
    const auto word = statement_word_on(doc, line);
    if (!word || offset <= word->first + word->second.size())
        return std::nullopt;
    // What is typed up to `offset`, read as the line would be: a comment
    // start there, opening a comment or glued to an operand, ends the help.
    const std::size_t line_start = doc.lines().line_start(line);
    const line_reading typed = read_line(doc.text().substr(line_start, offset - line_start));
    const bool glued = !typed.glued_comments.empty() && typed.mnemonic
                       && typed.glued_comments.back() >= typed.mnemonic->end();
    if (!typed.mnemonic || typed.comment || glued)
        return std::nullopt;
    const statement_help& help = *help_for(word->second, doc.analysis().extended);
    // The operands of the written form, each a range of it: the form is a
    // line of the language, read as one.
    const std::string_view written = help.written;
    std::vector<byte_range> parameters;
    for (const line_part& operand : read_line(written).operands)
        parameters.push_back({operand.offset, operand.end()});
    // The operand being typed: the last one read (lw's and sw's base
    // register is one of its own).
    std::size_t active = typed.operands.empty() ? 0 : typed.operands.size() - 1;
    if (!parameters.empty())
        active = std::min(active, parameters.size() - 1);
    return signature_answer{written, help.does, std::move(parameters), active};
}

std::optional<definition_place> definition(const document& doc, std::size_t offset)
{
    const source_token* token = doc.token_at(offset);
    if (!is_label(doc, token))
        return std::nullopt;
    const auto& definitions = doc.analysis().first_definitions;
    auto found = definitions.find(doc.text_of(*token));
    if (found == definitions.end()) {
        // Defined in an included file: its place there.
        for (const auto& included : doc.analysis().included_definitions)
            if (included.name == doc.text_of(*token))
                return file_place{included.file, included.line, included.column, included.column_utf16, included.name};
        return std::nullopt;
    }
    return range_of(doc.analysis().tokens[found->second]);
}

std::optional<std::vector<byte_range>> references(const document& doc, std::size_t offset, bool include_declaration)
{
    const source_token* token = doc.token_at(offset);
    if (!is_label(doc, token))
        return std::nullopt;
    std::vector<byte_range> list;
    for_each_label_token(doc, doc.text_of(*token), [&](const source_token& each) {
        if (include_declaration || each.role == source_role::label_reference)
            list.push_back(range_of(each));
    });
    return list;
}

std::optional<std::vector<highlight>> document_highlight(const document& doc, std::size_t offset)
{
    const source_token* token = doc.token_at(offset);
    if (!is_label(doc, token))
        return std::nullopt;
    std::vector<highlight> list;
    for_each_label_token(doc, doc.text_of(*token), [&](const source_token& each) {
        list.push_back({range_of(each),
                        each.role == source_role::label_reference ? highlight_kind::read : highlight_kind::write});
    });
    return list;
}

std::vector<document_symbol> document_symbols(const document& doc)
{
    std::vector<document_symbol> list;
    const auto& definitions = doc.analysis().first_definitions;
    for (std::size_t i = 0; i < doc.analysis().tokens.size(); ++i) {
        const source_token& token = doc.analysis().tokens[i];
        if (token.role != source_role::label_definition)
            continue;
        const std::string name(doc.text_of(token));
        const bool stands = definitions.find(name)->second == i;
        const std::size_t line_start = doc.lines().line_start(token.line);
        const std::size_t line_end = line_start + doc.lines().line_text(doc.text(), token.line).size();
        std::string detail = "0x" + hex4(token.address) + " (" + std::to_string(token.address) + ")";
        if (!stands)
            detail += ", defined again: the first definition stands";
        // A label is a constant of the program.
        list.push_back({name.empty() ? std::string("(empty)") : name, std::move(detail), symbol_kind::constant,
                        {line_start, line_end}, range_of(token)});
    }
    return list;
}

completion_list completion(const document& doc, std::size_t offset)
{
    constexpr std::size_t max_label_items = 100;
    const std::size_t line = doc.lines().line_of(offset);
    const std::size_t line_start = doc.lines().line_start(line);
    const std::string_view prefix = doc.text().substr(line_start, offset - line_start);
    completion_list list;
    std::vector<completion_item>& items = list.items;
    // What is typed up to `offset`, read as the line would be.
    const line_reading typed = read_line(prefix);
    if (typed.comment)
        return list;

    if (!typed.mnemonic || typed.mnemonic->end() == prefix.size()) {
        // The statement position: every mnemonic and directive, with its form.
        for (const statement_help& help : statement_helps)
            items.push_back({std::string(help.name), completion_kind::keyword, std::string(help.written),
                             std::string(help.does), std::nullopt, std::nullopt});
        return list;
    }
    const statement_info* row = typed.row;
    // The operand being typed: from the start of the last one read.
    const std::size_t index = typed.commas.size();
    const std::string_view word =
        typed.operands.empty() ? std::string_view() : prefix.substr(typed.operands.back().offset);
    const bool in_parentheses = typed.open.has_value();

    bool registers = !word.empty() && word.front() == '$';
    bool labels = false;
    if (row != nullptr && !registers) {
        switch (row->form) {
        case operand_form::three_registers:
            registers = index <= 2;
            break;
        case operand_form::registers_and_value:
        case operand_form::registers_and_target:
            registers = index <= 1;
            labels = index == 2;
            break;
        case operand_form::value_and_base:
            registers = index == 0 || in_parentheses;
            labels = index == 1 && !in_parentheses;
            break;
        case operand_form::two_registers:
            registers = index <= 1;
            break;
        case operand_form::load_address:
            registers = index == 0;
            labels = index == 1;
            break;
        case operand_form::control_code:
        case operand_form::no_operands:
            break;
        }
    }
    if (registers) {
        // The name replaces what is typed of it, its '$' included.
        const byte_range typed{offset - word.size(), offset};
        for (std::size_t i = 0; i < register_names.size(); ++i) {
            const std::string name(register_names[i]);
            items.push_back({name, completion_kind::variable, "register " + std::to_string(i), std::nullopt, name,
                             text_edit{typed, name}});
        }
        return list;
    }
    if (labels) {
        // The labels that begin with what is typed, in order of definition;
        // a long list is cut, and marked so that the client asks again as
        // more is typed.
        for (const std::size_t index : doc.analysis().label_order) {
            const source_token& token = doc.analysis().tokens[index];
            const std::string_view name = doc.text_of(token);
            if (!name.starts_with(word))
                continue;
            if (items.size() == max_label_items) {
                list.incomplete = true;
                return list;
            }
            const std::optional<std::int32_t> value = constant_value(doc, name);
            items.push_back({std::string(name), completion_kind::constant,
                             value ? "constant " + std::to_string(*value)
                                   : "0x" + hex4(token.address) + " (" + std::to_string(token.address) + ")",
                             std::nullopt, std::nullopt, std::nullopt});
        }
    }
    return list;
}

std::optional<rename_place> prepare_rename(const document& doc, std::size_t offset)
{
    const source_token* token = doc.token_at(offset);
    if (!is_label(doc, token))
        return std::nullopt;
    return rename_place{range_of(*token), std::string(doc.text_of(*token))};
}

std::vector<text_edit> rename(const document& doc, std::size_t offset, const std::string& new_name)
{
    const source_token* token = doc.token_at(offset);
    if (!is_label(doc, token))
        throw request_refused("Only a label can be renamed, and there is none here");
    const std::string old_name(doc.text_of(*token));
    if (!is_label_name(new_name))
        throw request_refused("'" + new_name
                              + "' is not a valid label name: it must not be empty, begin with a digit, a sign, "
                                "';', '!' or '#', or hold white space, ':', ',', '(', ')' or ';'");
    std::vector<text_edit> edits;
    if (new_name != old_name) {
        const auto& definitions = doc.analysis().first_definitions;
        if (auto taken = definitions.find(new_name); taken != definitions.end())
            throw request_refused("Label '" + new_name + "' is already defined, on line "
                                  + std::to_string(doc.analysis().tokens[taken->second].line + 1));
        for_each_label_token(doc, old_name, [&](const source_token& each) {
            edits.push_back({range_of(each), new_name});
        });
    }
    return edits;
}

namespace {

/// True when `fix` (a byte range of the document) holds as an edit of its
/// message's line, checked against the whole document.
bool fix_holds(const document& doc, fix_checker& checker, const line_message& message, const line_message::fix& fix)
{
    const std::size_t line_start = doc.lines().line_start(message.line);
    if (fix.range.start < line_start || fix.range.start > fix.range.end)
        return false;
    return checker.holds(message.line + 1, message.kind,
                         {static_cast<std::int64_t>(fix.range.start - line_start) + 1,
                          static_cast<std::int64_t>(fix.range.end - line_start) + 1, fix.replacement, fix.title});
}

} // namespace

std::vector<code_action> code_actions(const document& doc, std::size_t start, std::size_t end)
{
    std::vector<code_action> actions;
    const std::size_t first_line = doc.lines().line_of(start);
    const std::size_t last_line = doc.lines().line_of(end);
    fix_checker& checker = doc.fixes();
    for (const line_message& message : doc.analysis().messages) {
        if (message.line < first_line || message.line > last_line)
            continue;
        for (const line_message::fix& fix : message.fixes) {
            // Two warnings of one line may carry one fix: offered once.
            const bool offered = std::any_of(actions.begin(), actions.end(), [&](const code_action& action) {
                return action.title == fix.title;
            });
            if (offered || !fix_holds(doc, checker, message, fix))
                continue;
            actions.push_back({fix.title, code_action_kind::quick_fix, &message,
                               {fix.range, fix.replacement}, true});
        }
    }
    return actions;
}

std::vector<inlay_hint> inlay_hints(const document& doc, std::size_t start, std::size_t end)
{
    std::vector<inlay_hint> hints;
    const std::size_t first_line = doc.lines().line_of(start);
    const std::size_t last_line = doc.lines().line_of(end);
    const auto& statements = doc.analysis().statements;
    auto statement = std::lower_bound(statements.begin(), statements.end(), first_line,
                                      [](const placed_statement& s, std::size_t line) { return s.line < line; });
    for (; statement != statements.end() && statement->line <= last_line; ++statement)
        hints.push_back({doc.lines().line_start(statement->line), hex4(statement->address) + ":", true});
    return hints;
}

std::vector<semantic_token> semantic_tokens(const document& doc)
{
    std::vector<semantic_token> list;
    list.reserve(doc.analysis().tokens.size());
    for (const source_token& token : doc.analysis().tokens) {
        if (token.length == 0)
            continue;
        semantic_token_type type = semantic_token_type::keyword;
        bool declaration = false;
        switch (token.role) {
        case source_role::mnemonic: type = semantic_token_type::keyword; break;
        case source_role::directive: type = semantic_token_type::macro; break;
        case source_role::register_name: type = semantic_token_type::variable; break;
        case source_role::label_definition: type = semantic_token_type::function; declaration = true; break;
        case source_role::label_reference:
            type = doc.analysis().constants.empty() || !constant_value(doc, doc.text_of(token))
                       ? semantic_token_type::function
                       : semantic_token_type::enum_member;
            break;
        case source_role::number: type = semantic_token_type::number; break;
        case source_role::comment: type = semantic_token_type::comment; break;
        case source_role::constant_definition: type = semantic_token_type::enum_member; declaration = true; break;
        }
        list.push_back({token.offset, token.length, token.line, type, declaration});
    }
    return list;
}
