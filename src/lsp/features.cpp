#include "lsp/features.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "disassemble/disassemble.h"
#include "encode/encode.h"
#include "encode/tables.h"
#include "encode/word_fields.h"
#include "lsp/word_fields.h"
#include "parse/expression.h"

using nlohmann::json;

namespace {

/// What each statement is, as docs/language.md describes it: how it is
/// written and what the machine does. The one place the server holds
/// this text.
struct statement_help {
    std::string_view name;
    std::string_view written;
    std::string_view does;
};
constexpr std::array<statement_help, 14> statement_helps{{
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
}};

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

bool same_ignoring_case(std::string_view a, std::string_view b)
{
    return a.size() == b.size()
           && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

const statement_help* help_for(std::string_view name)
{
    for (const statement_help& help : statement_helps)
        if (same_ignoring_case(help.name, name))
            return &help;
    return nullptr;
}

const statement_info* row_for(std::string_view name)
{
    for (const statement_info& row : statement_table)
        if (same_ignoring_case(row.mnemonic, name))
            return &row;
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
std::string statement_text(std::string_view name)
{
    const statement_help* help = help_for(name);
    if (help == nullptr)
        return "`" + std::string(name) + "` is no directive: the directives are .word, .byte and .dw";
    std::string text = "`" + std::string(help->written) + "`: " + std::string(help->does);
    if (const statement_info* row = row_for(name)) {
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
                   + ": not complete, since label '" + std::string(doc.text().substr(message.start, message.end - message.start))
                   + "' is never defined";
    std::string text = "Address " + address + ":";
    for (std::uint32_t i = 0; i < statement.words; ++i)
        text += " " + hex4(analysis.image[statement.address + i]);
    if (statement.words > 1) {
        for (std::uint32_t i = 0; i < statement.words; ++i) {
            const std::uint32_t at = statement.address + i;
            text += "\n- `" + hex4(analysis.image[at]) + "` " + statement_for(analysis.image[at], at, 0);
            if (i < load_address_steps.size())
                text += ": " + std::string(load_address_steps[i]);
        }
    } else if (doc.analysis().tokens[statement.token].role == source_role::mnemonic) {
        text += " = `" + statement_for(analysis.image[statement.address], statement.address, 0) + "`";
    }
    if (analysis.failed)
        text += "\n\n(The source has errors: a line with an error holds zero words, and a reference to a label "
                "never defined is left incomplete.)";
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

json markdown(std::string text)
{
    return {{"contents", {{"kind", "markdown"}, {"value", std::move(text)}}}};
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

json location(const document& doc, const std::string& uri, const source_token& token, position_encoding encoding)
{
    return {{"uri", uri}, {"range", range_json(doc, token.offset, token.offset + token.length, encoding)}};
}

} // namespace

json position_json(const document& doc, std::size_t offset, position_encoding encoding)
{
    const text_position position = doc.lines().position_of(doc.text(), offset, encoding);
    return {{"line", position.line}, {"character", position.character}};
}

json range_json(const document& doc, std::size_t start, std::size_t end, position_encoding encoding)
{
    return {{"start", position_json(doc, start, encoding)}, {"end", position_json(doc, end, encoding)}};
}

json diagnostic_json(const document& doc, const std::string& uri, const line_message& message,
                     bool related_information, position_encoding encoding)
{
    json d = {{"range", range_json(doc, message.start, message.end, encoding)},
              {"severity", static_cast<int>(message.severity)},
              {"source", "assemble"},
              {"code", code_of(message.kind)},
              {"message", message.message}};
    if (message.notes.empty())
        return d;
    if (related_information) {
        json related = json::array();
        for (const line_message::note& note : message.notes)
            related.push_back({{"location", {{"uri", uri}, {"range", range_json(doc, note.start, note.end, encoding)}}},
                               {"message", note.message}});
        d["relatedInformation"] = std::move(related);
    } else {
        std::string text = message.message;
        for (const line_message::note& note : message.notes)
            text += "\nnote: " + note.message;
        d["message"] = std::move(text);
    }
    return d;
}

json diagnostics(const document& doc, const std::string& uri, bool related_information, position_encoding encoding)
{
    json list = json::array();
    for (const line_message& message : doc.analysis().messages)
        list.push_back(diagnostic_json(doc, uri, message, related_information, encoding));
    return list;
}

json hover(const document& doc, std::size_t offset, position_encoding encoding)
{
    const source_token* token = doc.token_at(offset);
    const auto line = static_cast<std::uint32_t>(doc.lines().line_of(offset));
    const placed_statement* statement = doc.statement_on(line);
    auto with_range = [&](json answer) {
        if (token != nullptr)
            answer["range"] = range_json(doc, token->offset, token->offset + token->length, encoding);
        return answer;
    };
    if (token == nullptr || token->role == source_role::comment) {
        if (statement == nullptr)
            return nullptr;
        token = nullptr;
        return markdown(placed_text(doc, *statement) + fields_section(doc, line));
    }
    const std::string_view text = doc.text_of(*token);
    switch (token->role) {
    case source_role::mnemonic:
    case source_role::directive: {
        std::string answer = statement_text(text);
        if (statement != nullptr)
            answer += "\n\n" + placed_text(doc, *statement) + fields_section(doc, line);
        return with_range(markdown(answer));
    }
    case source_role::register_name:
        return with_range(markdown("Register `" + std::string(text) + "`: number " + std::to_string(register_for(text))));
    case source_role::constant_definition:
    case source_role::label_definition:
    case source_role::label_reference: {
        if (text == "." && statement != nullptr)
            return with_range(markdown("`.`: the address of this statement, 0x" + hex4(statement->address) + " ("
                                       + std::to_string(statement->address) + ")"));
        if (const std::optional<std::int32_t> value = constant_value(doc, text)) {
            const auto& definitions = doc.analysis().first_definitions;
            const auto found = definitions.find(text);
            std::string answer = "Constant `" + std::string(text) + "`: value " + std::to_string(*value);
            if (*value >= 0 && *value <= 0xFFFF)
                answer += " (0x" + hex4(static_cast<std::uint32_t>(*value)) + ")";
            if (found != definitions.end())
                answer += ", defined on line " + std::to_string(doc.analysis().tokens[found->second].line + 1);
            return with_range(markdown(answer));
        }
        std::uint32_t address = 0;
        bool defined = false;
        const std::uint32_t defined_on = defining_line(doc, text, address, defined);
        if (!defined)
            return with_range(markdown("Label `" + std::string(text) + "`: not defined"));
        return with_range(markdown("Label `" + std::string(text) + "`: address 0x" + hex4(address) + " ("
                                   + std::to_string(address) + "), defined on line " + std::to_string(defined_on + 1)));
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
        // The warning about this text, if the assembler gave one, says why.
        const std::string quoted = "'" + std::string(text) + "'";
        for (const line_message& message : doc.analysis().messages)
            if (message.line == token->line && message.message.find(quoted) != std::string::npos)
                answer += "\n\nwarning: " + message.message;
        return with_range(markdown(answer));
    }
    case source_role::comment:
        break;
    }
    return nullptr;
}

json definition(const document& doc, const std::string& uri, std::size_t offset, position_encoding encoding)
{
    const source_token* token = doc.token_at(offset);
    if (!is_label(doc, token))
        return nullptr;
    const auto& definitions = doc.analysis().first_definitions;
    auto found = definitions.find(doc.text_of(*token));
    if (found == definitions.end()) {
        // Defined in an included file: its place there (columns counted in
        // bytes, which is the place in any encoding on an ASCII line).
        for (const auto& included : doc.analysis().included_definitions) {
            if (included.name != doc.text_of(*token))
                continue;
            const json start = {{"line", included.line}, {"character", included.column}};
            const json end = {{"line", included.line}, {"character", included.column + included.name.size()}};
            std::string file_uri = "file://";
            for (char c : included.file)
                file_uri += c == ' ' ? std::string("%20") : std::string(1, c);
            return {{"uri", file_uri}, {"range", {{"start", start}, {"end", end}}}};
        }
        return nullptr;
    }
    return location(doc, uri, doc.analysis().tokens[found->second], encoding);
}

json references(const document& doc, const std::string& uri, std::size_t offset, bool include_declaration,
                position_encoding encoding)
{
    const source_token* token = doc.token_at(offset);
    if (!is_label(doc, token))
        return nullptr;
    json list = json::array();
    for_each_label_token(doc, doc.text_of(*token), [&](const source_token& each) {
        if (include_declaration || each.role == source_role::label_reference)
            list.push_back(location(doc, uri, each, encoding));
    });
    return list;
}

json document_highlight(const document& doc, std::size_t offset, position_encoding encoding)
{
    const source_token* token = doc.token_at(offset);
    if (!is_label(doc, token))
        return nullptr;
    json list = json::array();
    for_each_label_token(doc, doc.text_of(*token), [&](const source_token& each) {
        // 3 is a write (the definition), 2 a read.
        list.push_back({{"range", range_json(doc, each.offset, each.offset + each.length, encoding)},
                        {"kind", each.role == source_role::label_reference ? 2 : 3}});
    });
    return list;
}

json document_symbols(const document& doc, position_encoding encoding)
{
    json list = json::array();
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
        // 14 is a constant.
        list.push_back({{"name", name.empty() ? std::string("(empty)") : name},
                        {"detail", detail},
                        {"kind", 14},
                        {"range", range_json(doc, line_start, line_end, encoding)},
                        {"selectionRange", range_json(doc, token.offset, token.offset + token.length, encoding)}});
    }
    return list;
}

json completion(const document& doc, std::size_t offset, position_encoding encoding)
{
    constexpr std::size_t max_label_items = 100;
    const std::size_t line = doc.lines().line_of(offset);
    const std::size_t line_start = doc.lines().line_start(line);
    std::string_view prefix = doc.text().substr(line_start, offset - line_start);
    json items = json::array();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; };
    auto skip_blanks = [&](std::string_view& text) {
        while (!text.empty() && blank(text.front()))
            text.remove_prefix(1);
    };
    auto comment_start = [](char c) { return c == ';' || c == '!' || c == '#'; };

    // The statement begins after a label, if the first word holds a ':'.
    std::string_view rest = prefix;
    skip_blanks(rest);
    if (!rest.empty() && comment_start(rest.front()))
        return items;
    std::size_t first_end = 0;
    while (first_end < rest.size() && !blank(rest[first_end]))
        ++first_end;
    const std::size_t colon = rest.substr(0, first_end).find(':');
    if (colon != std::string_view::npos) {
        rest.remove_prefix(colon + 1);
        skip_blanks(rest);
    }
    std::size_t word_end = 0;
    while (word_end < rest.size() && !blank(rest[word_end]))
        ++word_end;

    if (word_end == rest.size()) {
        // The statement position: every mnemonic and directive, with its form.
        for (const statement_help& help : statement_helps)
            items.push_back({{"label", help.name},
                             {"kind", 14},
                             {"detail", help.written},
                             {"documentation", std::string(help.does)}});
        return items;
    }
    const statement_info* row = row_for(rest.substr(0, word_end));
    std::string_view operands = rest.substr(word_end);
    if (operands.find(';') != std::string_view::npos)
        return items;
    const auto index = static_cast<std::size_t>(std::count(operands.begin(), operands.end(), ','));
    std::size_t word_start = operands.find_last_of(",(");
    std::string_view word = word_start == std::string_view::npos ? operands : operands.substr(word_start + 1);
    skip_blanks(word);
    const bool in_parentheses = operands.find('(') != std::string_view::npos;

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
        const json typed = range_json(doc, offset - word.size(), offset, encoding);
        for (std::size_t i = 0; i < register_names.size(); ++i)
            items.push_back({{"label", register_names[i]},
                             {"kind", 6},
                             {"detail", "register " + std::to_string(i)},
                             {"filterText", register_names[i]},
                             {"textEdit", {{"range", typed}, {"newText", register_names[i]}}}});
        return items;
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
            if (items.size() == max_label_items)
                return {{"isIncomplete", true}, {"items", std::move(items)}};
            if (const std::optional<std::int32_t> value = constant_value(doc, name)) {
                items.push_back({{"label", name}, {"kind", 21}, {"detail", "constant " + std::to_string(*value)}});
                continue;
            }
            items.push_back({{"label", name},
                             {"kind", 21},
                             {"detail", "0x" + hex4(token.address) + " (" + std::to_string(token.address) + ")"}});
        }
    }
    return items;
}

bool is_valid_label_name(std::string_view name)
{
    if (name.empty())
        return false;
    const char first = name.front();
    // A reference that begins so reads as a number; a line that begins so
    // is a comment.
    if ((first >= '0' && first <= '9') || first == '+' || first == '-' || first == ';' || first == '!' || first == '#')
        return false;
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        // Each of these ends an operand or the first word somewhere.
        if (byte <= ' ' || byte == 0x7F || c == ':' || c == ',' || c == '(' || c == ')' || c == ';')
            return false;
    }
    return true;
}

json prepare_rename(const document& doc, std::size_t offset, position_encoding encoding)
{
    const source_token* token = doc.token_at(offset);
    if (!is_label(doc, token))
        return nullptr;
    return {{"range", range_json(doc, token->offset, token->offset + token->length, encoding)},
            {"placeholder", std::string(doc.text_of(*token))}};
}

json rename(const document& doc, const std::string& uri, std::size_t offset, const std::string& new_name,
            position_encoding encoding)
{
    const source_token* token = doc.token_at(offset);
    if (!is_label(doc, token))
        throw request_refused("Only a label can be renamed, and there is none here");
    const std::string old_name(doc.text_of(*token));
    if (!is_valid_label_name(new_name))
        throw request_refused("'" + new_name
                              + "' is not a valid label name: it must not be empty, begin with a digit, a sign, "
                                "';', '!' or '#', or hold white space, ':', ',', '(', ')' or ';'");
    json edits = json::array();
    if (new_name != old_name) {
        const auto& definitions = doc.analysis().first_definitions;
        if (auto taken = definitions.find(new_name); taken != definitions.end())
            throw request_refused("Label '" + new_name + "' is already defined, on line "
                                  + std::to_string(doc.analysis().tokens[taken->second].line + 1));
        for_each_label_token(doc, old_name, [&](const source_token& each) {
            edits.push_back({{"range", range_json(doc, each.offset, each.offset + each.length, encoding)},
                             {"newText", new_name}});
        });
    }
    return {{"changes", {{uri, edits}}}};
}

namespace {

/// The value of a hexadecimal number written "0x..", if `text` is one.
std::optional<std::int64_t> hexadecimal_value(std::string_view text)
{
    if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X') || text.size() > 10)
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : text.substr(2)) {
        const char l = lower(c);
        const int digit = l >= '0' && l <= '9' ? l - '0' : l >= 'a' && l <= 'f' ? l - 'a' + 10 : -1;
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + digit;
    }
    return value;
}

/// The highest value the statement of `statement` takes where `number` stands.
std::int64_t highest_value(const document& doc, const placed_statement* statement)
{
    if (statement == nullptr)
        return low_field_mask;
    const std::string_view name = doc.text_of(doc.analysis().tokens[statement->token]);
    if (const directive_info* info = directive_for(name))
        return info->max_value;
    if (const statement_info* row = row_for(name); row != nullptr && row->form == operand_form::control_code)
        return max_control_code;
    return low_field_mask;
}

/// The first token of `role` on `line` whose text is `text`.
const source_token* token_on_line(const document& doc, std::uint32_t line, source_role role, std::string_view text)
{
    const auto& tokens = doc.analysis().tokens;
    auto token = std::lower_bound(tokens.begin(), tokens.end(), doc.lines().line_start(line),
                                  [](const source_token& t, std::size_t at) { return t.offset < at; });
    for (; token != tokens.end() && token->line == line; ++token)
        if (token->role == role && doc.text_of(*token) == text)
            return &*token;
    return nullptr;
}

/// The text between the first pair of quotes of a message.
std::string_view quoted_in(std::string_view message)
{
    const std::size_t open = message.find('\'');
    const std::size_t close = open == std::string_view::npos ? open : message.find('\'', open + 1);
    return close == std::string_view::npos ? std::string_view() : message.substr(open + 1, close - open - 1);
}

} // namespace

json code_actions(const document& doc, const std::string& uri, std::size_t start, std::size_t end,
                  bool related_information, position_encoding encoding)
{
    json actions = json::array();
    const std::size_t first_line = doc.lines().line_of(start);
    const std::size_t last_line = doc.lines().line_of(end);
    auto add = [&](const line_message& message, std::string title, std::size_t from, std::size_t to,
                   std::string replacement, bool preferred = true) {
        json diagnostic = diagnostic_json(doc, uri, message, related_information, encoding);
        actions.push_back({{"title", std::move(title)},
                           {"kind", "quickfix"},
                           {"diagnostics", json::array({diagnostic})},
                           {"isPreferred", preferred},
                           {"edit", {{"changes", {{uri, json::array({{{"range", range_json(doc, from, to, encoding)},
                                                                      {"newText", std::move(replacement)}}})}}}}}});
    };
    std::size_t split_line = static_cast<std::size_t>(-1);
    for (const line_message& message : doc.analysis().messages) {
        if (message.line < first_line || message.line > last_line)
            continue;
        const std::string_view text = message.message;
        const std::string_view quoted = quoted_in(text);
        // Each name a note suggests replaces the text at fault; the first
        // is the one most likely meant only when it is the only one.
        for (const line_message::note& note : message.notes) {
            constexpr std::string_view did_you_mean = "did you mean ";
            if (!std::string_view(note.message).starts_with(did_you_mean))
                continue;
            std::vector<std::string_view> names;
            for (std::string_view rest = std::string_view(note.message).substr(did_you_mean.size());;) {
                const std::string_view name = quoted_in(rest);
                if (name.empty())
                    break;
                names.push_back(name);
                rest.remove_prefix(static_cast<std::size_t>(name.data() + name.size() + 1 - rest.data()));
            }
            for (const std::string_view name : names)
                add(message, "Replace with '" + std::string(name) + "'", message.start, message.end, std::string(name),
                    names.size() == 1);
        }
        const placed_statement* statement = doc.statement_on(message.line);
        const bool several_values = statement != nullptr
                                    && doc.analysis().tokens[statement->token].role == source_role::directive
                                    && (message.kind == diagnostic_kind::ignored_text
                                        || (message.kind == diagnostic_kind::not_decimal && quoted.find(',') != std::string_view::npos));
        if (several_values && split_line != message.line) {
            split_line = message.line;
            // ".dw 1, 2, 3": one directive a value, the first keeping the
            // line's label and each the line's indentation.
            const source_token& directive = doc.analysis().tokens[statement->token];
            const std::string_view line_text = doc.lines().line_text(doc.text(), message.line);
            const std::size_t line_start = doc.lines().line_start(message.line);
            std::string_view values = line_text.substr(directive.offset + directive.length - line_start);
            const std::size_t comment = values.find(';');
            values = values.substr(0, comment);
            std::string indent;
            for (char c : line_text.substr(0, directive.offset - line_start))
                indent += c == '\t' ? '\t' : ' ';
            std::string replacement;
            std::size_t count = 0;
            while (!values.empty()) {
                const std::size_t comma = values.find(',');
                std::string_view value = values.substr(0, comma);
                values.remove_prefix(comma == std::string_view::npos ? values.size() : comma + 1);
                while (!value.empty() && is_white_space(value.front()))
                    value.remove_prefix(1);
                while (!value.empty() && is_white_space(value.back()))
                    value.remove_suffix(1);
                if (value.empty())
                    continue;
                if (count++ > 0)
                    replacement += "\n" + indent;
                replacement += std::string(doc.text_of(directive)) + " " + std::string(value);
            }
            if (count > 1) {
                const std::size_t to = comment == std::string_view::npos ? line_start + line_text.size()
                                                                         : directive.offset + directive.length + comment;
                std::size_t trimmed = to;
                while (trimmed > directive.offset && is_white_space(doc.text()[trimmed - 1]))
                    --trimmed;
                add(message, "Write one " + std::string(doc.text_of(directive)) + " for each of the "
                                 + std::to_string(count) + " values",
                    directive.offset, trimmed, replacement);
            }
        } else if (several_values) {
            // The line has its fix already.
        } else if (message.kind == diagnostic_kind::not_decimal) {
            const std::optional<std::int64_t> value = hexadecimal_value(quoted);
            const source_token* number = token_on_line(doc, message.line, source_role::number, quoted);
            if (value && number != nullptr && *value <= highest_value(doc, statement))
                add(message, "Write " + std::string(quoted) + " as " + std::to_string(*value), number->offset,
                    number->offset + number->length, std::to_string(*value));
        } else if (message.kind == diagnostic_kind::unclosed_base) {
            if (const source_token* base = token_on_line(doc, message.line, source_role::register_name, quoted);
                base != nullptr) {
                const std::size_t after = base->offset + base->length;
                add(message, "Add the missing ')'", after, after, ")");
            }
        } else if (message.kind == diagnostic_kind::label_colon) {
            const std::string_view line_text = doc.lines().line_text(doc.text(), message.line);
            const std::size_t line_start = doc.lines().line_start(message.line);
            const std::size_t name = line_text.find(quoted);
            const std::size_t colon = name == std::string_view::npos ? name : line_text.find(':', name + quoted.size());
            if (colon != std::string_view::npos)
                add(message, "Put the ':' right after '" + std::string(quoted) + "'",
                    line_start + name + quoted.size(), line_start + colon, "");
        }
    }
    return actions;
}

json inlay_hints(const document& doc, std::size_t start, std::size_t end, position_encoding encoding)
{
    json hints = json::array();
    const std::size_t first_line = doc.lines().line_of(start);
    const std::size_t last_line = doc.lines().line_of(end);
    const auto& statements = doc.analysis().statements;
    auto statement = std::lower_bound(statements.begin(), statements.end(), first_line,
                                      [](const placed_statement& s, std::size_t line) { return s.line < line; });
    for (; statement != statements.end() && statement->line <= last_line; ++statement)
        hints.push_back({{"position", position_json(doc, doc.lines().line_start(statement->line), encoding)},
                         {"label", hex4(statement->address) + ":"},
                         {"paddingRight", true}});
    return hints;
}

namespace {

enum semantic_type : int {
    keyword_type, variable_type, function_type, number_type, macro_type, comment_type, constant_type
};

} // namespace

json semantic_tokens_legend()
{
    return {{"tokenTypes", {"keyword", "variable", "function", "number", "macro", "comment", "enumMember"}},
            {"tokenModifiers", {"declaration"}}};
}

std::vector<std::uint32_t> semantic_token_data(const document& doc, position_encoding encoding)
{
    std::vector<std::uint32_t> data;
    data.reserve(doc.analysis().tokens.size() * 5);
    std::uint32_t previous_line = 0, previous_start = 0;
    for (const source_token& token : doc.analysis().tokens) {
        if (token.length == 0)
            continue;
        int type = keyword_type, modifiers = 0;
        switch (token.role) {
        case source_role::mnemonic: type = keyword_type; break;
        case source_role::directive: type = macro_type; break;
        case source_role::register_name: type = variable_type; break;
        case source_role::label_definition: type = function_type; modifiers = 1; break;
        case source_role::label_reference:
            type = doc.analysis().constants.empty() || !constant_value(doc, doc.text_of(token)) ? function_type
                                                                                                 : constant_type;
            break;
        case source_role::number: type = number_type; break;
        case source_role::comment: type = comment_type; break;
        case source_role::constant_definition: type = constant_type; modifiers = 1; break;
        }
        const std::size_t line_start = doc.lines().line_start(token.line);
        std::uint32_t start = static_cast<std::uint32_t>(token.offset - line_start);
        std::uint32_t length = token.length;
        if (!doc.lines().ascii(token.line)) {
            start = static_cast<std::uint32_t>(units_in(doc.text().substr(line_start, token.offset - line_start), encoding));
            length = static_cast<std::uint32_t>(units_in(doc.text_of(token), encoding));
        }
        const std::uint32_t delta_line = token.line - previous_line;
        data.insert(data.end(), {delta_line, delta_line == 0 ? start - previous_start : start, length,
                                 static_cast<std::uint32_t>(type), static_cast<std::uint32_t>(modifiers)});
        previous_line = token.line;
        previous_start = start;
    }
    return data;
}

json semantic_tokens(const document& doc, position_encoding encoding)
{
    return {{"data", semantic_token_data(doc, encoding)}};
}
