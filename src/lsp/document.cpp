#include "lsp/document.h"

#include "parse/extended.h"

#include <algorithm>
#include <charconv>
#include <tuple>

#include "common/text.h"
#include "diagnose/diagnostics.h"
#include "driver/driver.h"
#include "encode/tables.h"

namespace {

/// Collects what the assembler reports while it reads one document.
struct token_collector {
    std::string_view text;
    const line_index* lines;
    std::vector<source_token>* tokens;
    std::vector<document_analysis::included_definition>* included;
    std::size_t line = static_cast<std::size_t>(-1); // the line whose end is known
    std::size_t line_end = 0;

    static void observe(void* context, const source_event& event)
    {
        auto& self = *static_cast<token_collector*>(context);
        const std::string_view token = event.text;
        // Only views into the document have a place in it; a definition in
        // an included file is kept with its file and place there.
        if (token.data() < self.text.data() || token.data() > self.text.data() + self.text.size() || event.line < 1) {
            const std::optional<include_place> place = current_include();
            if (place && event.line >= 1 && token.data() >= place->line.data()
                && token.data() <= place->line.data() + place->line.size()
                && (event.role == source_role::label_definition || event.role == source_role::constant_definition)) {
                const std::string_view before = place->line.substr(0, static_cast<std::size_t>(token.data() - place->line.data()));
                self.included->push_back({std::string(token), std::string(place->file),
                                          static_cast<std::uint32_t>(event.line - 1),
                                          static_cast<std::uint32_t>(before.size()),
                                          static_cast<std::uint32_t>(units_in(before, position_encoding::utf16))});
            }
            return;
        }
        const auto offset = static_cast<std::size_t>(token.data() - self.text.data());
        const auto line = static_cast<std::size_t>(event.line - 1);
        if (line >= self.lines->line_count())
            return;
        // A comment runs to its line's end, which is no part of it.
        if (line != self.line) {
            self.line = line;
            self.line_end = self.lines->line_start(line) + self.lines->line_text(self.text, line).size();
        }
        if (offset > self.line_end)
            return;
        const std::size_t length = std::min(token.size(), self.line_end - offset);
        const std::uint32_t placed = event.address >= event.start ? event.address - event.start : 0;
        self.tokens->push_back({offset, static_cast<std::uint32_t>(length), static_cast<std::uint32_t>(line),
                                event.address, event.role,
                                static_cast<std::uint16_t>(std::min<std::uint32_t>(placed, 0xFFFF))});
    }
};

/// Words a statement of this mnemonic takes.
std::uint32_t words_of(std::string_view name)
{
    static constexpr std::string_view load_address = statement_table.back().mnemonic;
    static_assert(statement_table.back().form == operand_form::load_address);
    return name.size() == load_address.size() && same_ignoring_case(name, load_address) ? 6 : 1;
}

/// Sorts tokens by offset. The assembler reads them nearly in order (the
/// registers of a line last first), so each is moved back a step or two.
void sort_by_offset(std::vector<source_token>& tokens)
{
    for (std::size_t i = 1; i < tokens.size(); ++i) {
        if (tokens[i - 1].offset <= tokens[i].offset)
            continue;
        const source_token moved = tokens[i];
        std::size_t j = i;
        for (; j > 0 && tokens[j - 1].offset > moved.offset; --j)
            tokens[j] = tokens[j - 1];
        tokens[j] = moved;
    }
}

} // namespace

void definition_index::clear(std::size_t count)
{
    std::size_t size = 16;
    while (size < 2 * count)
        size *= 2;
    slots_.assign(size, {std::string_view(), std::string_view::npos});
    mask_ = size - 1;
}

bool definition_index::insert(std::string_view name, std::size_t token)
{
    for (std::size_t i = std::hash<std::string_view>()(name) & mask_;; i = (i + 1) & mask_) {
        entry& slot = slots_[i];
        if (slot.second == std::string_view::npos) {
            slot = {name, token};
            return true;
        }
        if (slot.first == name)
            return false;
    }
}

const definition_index::entry* definition_index::find(std::string_view name) const
{
    if (slots_.empty())
        return nullptr;
    for (std::size_t i = std::hash<std::string_view>()(name) & mask_;; i = (i + 1) & mask_) {
        const entry& slot = slots_[i];
        if (slot.second == std::string_view::npos)
            return nullptr;
        if (slot.first == name)
            return &slot;
    }
}

void document::add_comment_lines(std::vector<source_token>& tokens) const
{
    // A line whose first byte after white space opens a comment says
    // nothing to the assembler, which lets it go unreported.
    std::vector<source_token> comments;
    for (std::size_t line = 0; line < lines_.line_count(); ++line) {
        std::string_view text = lines_.line_text(text_, line);
        skip_spaces(text);
        if (!text.empty() && is_comment_start(text.front()))
            comments.push_back({static_cast<std::size_t>(text.data() - text_.data()),
                                static_cast<std::uint32_t>(text.size()), static_cast<std::uint32_t>(line), 0,
                                source_role::comment});
    }
    if (comments.empty())
        return;
    const auto middle = static_cast<std::ptrdiff_t>(tokens.size());
    tokens.insert(tokens.end(), comments.begin(), comments.end());
    std::inplace_merge(tokens.begin(), tokens.begin() + middle, tokens.end(),
                       [](const source_token& a, const source_token& b) { return a.offset < b.offset; });
}

document::document(std::string text, std::int64_t version) : text_(std::move(text)), version_(version)
{
    lines_.build(text_);
}

void document::edit(text_position start, text_position end, std::string_view replacement, position_encoding encoding)
{
    std::size_t from = lines_.offset_of(text_, start, encoding);
    std::size_t to = lines_.offset_of(text_, end, encoding);
    if (to < from)
        std::swap(from, to);
    text_.replace(from, to - from, replacement);
    lines_.build(text_);
    fixes_.reset();
}

void document::replace(std::string text)
{
    text_ = std::move(text);
    lines_.build(text_);
    fixes_.reset();
}

fix_checker& document::fixes() const
{
    // A document moved takes its text elsewhere: the checker then starts again.
    const std::string_view text = text_;
    if (!fixes_ || fixes_->source().data() != text.data() || fixes_->source().size() != text.size())
        fixes_.emplace(text, analysis_.options);
    return *fixes_;
}

line_message document::message_of(const diagnostic& d) const
{
    // Lines and columns count from 1, columns in bytes; a line of 0 is
    // about the whole text, a column of 0 about the whole line.
    auto place = [&](std::int64_t line_number, std::int64_t column, std::int64_t end_column) {
        const std::size_t line = line_number > 0
                                     ? std::min(static_cast<std::size_t>(line_number - 1), lines_.line_count() - 1)
                                     : 0;
        const std::size_t line_start = lines_.line_start(line);
        const std::size_t line_end = line_start + lines_.line_text(text_, line).size();
        if (line_number <= 0 || column <= 0) {
            std::size_t start = line_start;
            while (start < line_end && is_white_space(text_[start]))
                ++start;
            return std::tuple{line, start, line_end};
        }
        const std::size_t start = std::min(line_start + static_cast<std::size_t>(column - 1), line_end);
        const std::size_t end =
            end_column > column ? std::min(line_start + static_cast<std::size_t>(end_column - 1), line_end) : start;
        return std::tuple{line, start, end};
    };
    const auto [line, start, end] = place(d.line, d.column, d.end_column);
    line_message message;
    message.severity = d.severity;
    message.line = static_cast<std::uint32_t>(line);
    message.range = {start, end};
    message.message = d.message;
    message.kind = d.kind;
    for (const diagnostic_note& note : d.notes) {
        // A note of line 0 is at the diagnostic's place; of column 0, at
        // the diagnostic's column on its own line.
        if (note.line <= 0) {
            message.notes.push_back({{start, end}, note.message});
            continue;
        }
        const auto [note_line, note_start, note_end] = place(note.line, note.column > 0 ? note.column : d.column, 0);
        message.notes.push_back({{note_start, note_start}, note.message});
    }
    for (const diagnostic_fix& fix : d.fixes) {
        const auto [fix_line, fix_start, fix_end] = place(d.line, fix.column, fix.end_column);
        message.fixes.push_back({{fix_start, fix.end_column > fix.column ? fix_end : fix_start}, fix.replacement, fix.title});
    }
    return message;
}

void document::assemble(const assembly_options& asked, const std::string& path)
{
    // The last analysis's room is used again: a large document is
    // assembled on every change.
    document_analysis& analysis = analysis_;
    fixes_.reset();
    analysis.tokens.clear();
    analysis.statements.clear();
    analysis.messages.clear();
    analysis.label_order.clear();
    // Every line of the document is handed to the assembler as a view into
    // it only when it ends in a line feed; a line feed after the last line
    // changes nothing the assembler reads.
    // An empty text has no line at all, as an empty file has none.
    const bool added_line_feed = !text_.empty() && text_.back() != '\n';
    if (added_line_feed)
        text_.push_back('\n');
    // However the run ends (it may run out of memory), the observer goes
    // with the collector, and the text is the client's again.
    struct run_scope {
        std::string& text;
        bool added_line_feed;
        ~run_scope()
        {
            observe_source(nullptr, nullptr);
            if (added_line_feed)
                text.pop_back();
        }
    };
    diagnosed_assembly diagnosed;
    {
        const run_scope scope{text_, added_line_feed};
        analysis.included_definitions.clear();
        token_collector collector{text_, &lines_, &analysis.tokens, &analysis.included_definitions};
        observe_source(&token_collector::observe, &collector);
        assembly_options options = asked;
        options.warnings = true;
        options.source_path = path;
        analysis.extended = options.extended;
        analysis.options = options;
        diagnostic_options every_error;
        every_error.max_errors = 0;
        every_error.format = diagnostic_format::json;
        diagnosed = assemble_program_diagnosed(text_, options, every_error);
    }

    analysis.outputs = std::move(diagnosed.result);
    ++analysis.run;
    sort_by_offset(analysis.tokens);
    add_comment_lines(analysis.tokens);
    analysis.failed = analysis.outputs.status != 0;
    analysis.image = std::move(diagnosed.words);
    analysis.constants = std::move(diagnosed.constants);
    const auto words = static_cast<std::uint32_t>(analysis.image.size());

    for (const diagnostic& d : diagnosed.diagnostics)
        analysis.messages.push_back(message_of(d));
    std::stable_sort(analysis.messages.begin(), analysis.messages.end(),
                     [](const line_message& a, const line_message& b) { return a.line < b.line; });

    analysis.first_definitions.clear(static_cast<std::size_t>(
        std::count_if(analysis.tokens.begin(), analysis.tokens.end(),
                      [](const source_token& token) {
                          return token.role == source_role::label_definition
                                 || token.role == source_role::constant_definition;
                      })));
    for (std::size_t i = 0; i < analysis.tokens.size(); ++i) {
        const source_token& token = analysis.tokens[i];
        if ((token.role == source_role::label_definition || token.role == source_role::constant_definition)
            && analysis.first_definitions.insert(text_of(token), i))
            analysis.label_order.push_back(i);
        if (token.role != source_role::mnemonic && token.role != source_role::directive)
            continue;
        // A statement is reported once encoded, with the location counter
        // past its words.
        // Directives of the extended language place any number of words,
        // .equ and .org none.
        const std::uint32_t count = token.role == source_role::mnemonic ? words_of(text_of(token)) : token.directive_words;
        const std::uint32_t end = token.address;
        const std::uint32_t address = end >= count ? end - count : 0;
        const bool emitted = end >= count && end <= words;
        analysis.tokens[i].address = address;
        analysis.statements.push_back({token.line, address, count, i, emitted});
    }
}

const source_token* document::token_at(std::size_t offset) const
{
    const auto& tokens = analysis_.tokens;
    auto after = std::upper_bound(tokens.begin(), tokens.end(), offset,
                                  [](std::size_t at, const source_token& token) { return at < token.offset; });
    if (after == tokens.begin())
        return nullptr;
    const source_token& token = *(after - 1);
    return offset <= token.offset + token.length ? &token : nullptr;
}

const placed_statement* document::statement_on(std::uint32_t line) const
{
    const auto& statements = analysis_.statements;
    auto at = std::lower_bound(statements.begin(), statements.end(), line,
                               [](const placed_statement& statement, std::uint32_t l) { return statement.line < l; });
    return at != statements.end() && at->line == line ? &*at : nullptr;
}
