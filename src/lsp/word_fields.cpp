#include "lsp/word_fields.h"

#include <cstdio>

namespace {

std::string hex4(unsigned value)
{
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04X", value & 0xFFFF);
    return digits;
}

} // namespace

std::optional<line_words> words_on_line(const document& doc, std::uint32_t line)
{
    const placed_statement* statement = doc.statement_on(line);
    if (statement == nullptr || !statement->emitted)
        return std::nullopt;
    const document_analysis& analysis = doc.analysis();
    if (statement->address + statement->words > analysis.image.size())
        return std::nullopt;
    statement_words asked;
    asked.name = doc.text_of(analysis.tokens[statement->token]);
    asked.words = {analysis.image.data() + statement->address, statement->words};
    // The label the statement names: the first label operand of its line.
    for (std::size_t i = statement->token + 1; i < analysis.tokens.size() && analysis.tokens[i].line == line; ++i)
        if (analysis.tokens[i].role == source_role::label_reference) {
            asked.label = doc.text_of(analysis.tokens[i]);
            asked.label_defined = analysis.first_definitions.find(asked.label) != analysis.first_definitions.end();
            break;
        }
    line_words out{line, statement->address, explain_words(asked)};
    if (out.words.empty())
        return std::nullopt;
    return out;
}

std::string word_fields_markdown(const std::optional<line_words>& words)
{
    if (!words)
        return {};
    // A data word is one field; an instruction's four have a column each.
    const std::vector<word_field>& first = words->words.front().fields;
    std::string text = "| word |";
    std::string rule = "|---|";
    for (const word_field& field : first) {
        text += " " + std::string(field.name) + " " + std::to_string(field.high_bit) + "-" + std::to_string(field.low_bit) + " |";
        rule += "---|";
    }
    const bool steps = !words->words.front().does.empty();
    if (steps) {
        text += " does |";
        rule += "---|";
    }
    text += "\n" + rule + "\n";
    for (const explained_word& word : words->words) {
        text += "| `" + hex4(word.word) + "` |";
        for (const word_field& field : word.fields)
            text += " `" + bit_text(field.bits, field.high_bit, field.low_bit) + "` " + field.meaning + " |";
        if (steps)
            text += " " + std::string(word.does) + " |";
        text += "\n";
    }
    return text;
}
