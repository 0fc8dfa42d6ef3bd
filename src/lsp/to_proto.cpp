// The protocol's JSON for the features' answers. The protocol's numbers for
// kinds and its names for markup, actions and token types stand in the
// tables at the top, once; every answer is built from them.
#include "lsp/to_proto.h"

#include <array>
#include <cstdio>
#include <string>
#include <type_traits>

using nlohmann::json;

namespace to_proto {

namespace {

/// The protocol's number of each kind, in the order of the server's enum.
template <typename Kind, std::size_t count>
int number_of(Kind kind, const std::array<int, count>& numbers)
{
    // The enumerator's value is the index, so the enum has to count from 0 without gaps;
    // operator[] checks no bounds. With severity_numbers, note has the value 2 and gives 3.
    return numbers[static_cast<std::underlying_type_t<Kind>>(kind)];
}

// DiagnosticSeverity: Error, Warning, Information (diagnostic_severity's
// error, warning, note).
constexpr std::array<int, 3> severity_numbers{1, 2, 3};
// Stops the build when the table's length no longer fits the enum's last value. Only the length is
// compared: when enumerators change places, the numbers have to be moved along by hand. The checks
// below work the same way.
static_assert(static_cast<std::size_t>(diagnostic_severity::note) + 1 == severity_numbers.size());

// CompletionItemKind: Variable, Keyword, Constant.
constexpr std::array<int, 3> completion_kind_numbers{6, 14, 21};
static_assert(static_cast<std::size_t>(completion_kind::constant) + 1 == completion_kind_numbers.size());

// SymbolKind: Constant.
constexpr std::array<int, 1> symbol_kind_numbers{14};
static_assert(static_cast<std::size_t>(symbol_kind::constant) + 1 == symbol_kind_numbers.size());

// DocumentHighlightKind: Read, Write.
constexpr std::array<int, 2> highlight_kind_numbers{2, 3};
static_assert(static_cast<std::size_t>(highlight_kind::write) + 1 == highlight_kind_numbers.size());

// TextDocumentSyncKind: Incremental (changes come as ranges; a change
// without one is the full text, which is taken too).
constexpr int incremental_sync = 2;

// MarkupKind.
constexpr std::array<std::string_view, 2> markup_kind_names{"plaintext", "markdown"};
static_assert(static_cast<std::size_t>(markup_kind::markdown) + 1 == markup_kind_names.size());

// CodeActionKind.
constexpr std::array<std::string_view, 1> code_action_kind_names{"quickfix"};
static_assert(static_cast<std::size_t>(code_action_kind::quick_fix) + 1 == code_action_kind_names.size());

// The semantic tokens' legend: a token's type is its index here, and the
// one modifier is bit 0.
constexpr std::array<std::string_view, 7> semantic_token_type_names{"keyword", "variable", "function", "number",
                                                                    "macro",   "comment",  "enumMember"};
// The order matters twice: capabilities() sends this table as the legend, and
// semantic_token_data() sends the enumerator's bare value, which the client looks up in it.
static_assert(static_cast<std::size_t>(semantic_token_type::enum_member) + 1 == semantic_token_type_names.size());
constexpr std::string_view declaration_modifier = "declaration";

template <typename Kind, std::size_t count>
std::string_view name_of(Kind kind, const std::array<std::string_view, count>& names)
{
    // The view points into a string literal, so it stays valid after the call.
    return names[static_cast<std::underlying_type_t<Kind>>(kind)];
}

// Always four digits: the mask drops everything above bit 15 and the format pads with zeros. 0x1A
// becomes "001A" and 0x12345 becomes "2345".
std::string hex4(unsigned value)
{
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04X", value & 0xFFFF);
    return digits;
}

/// A "file://" URI for a file name (its blanks escaped).
std::string file_uri(std::string_view file)
{
    std::string uri = "file://";
    for (char c : file)
        uri += c == ' ' ? std::string("%20") : std::string(1, c);
    return uri;
}

json location(const context& to, byte_range place)
{
    // nlohmann/json makes an object of a braced list whose entries are all pairs led by a string,
    // and an array of any other; the answers below rely on this. The URI is the context's own, so
    // `place` must be a range of that same document.
    return {{"uri", to.uri}, {"range", range(to, place)}};
}

} // namespace

json position(const context& to, std::size_t offset)
{
    // The offset counts bytes of this document's current text. The column comes back in units of
    // the agreed encoding, so it can be smaller than the byte distance from the line's start.
    const text_position at = to.doc.lines().position_of(to.doc.text(), offset, to.encoding);
    return {{"line", at.line}, {"character", at.character}};
}

json range(const context& to, byte_range place)
{
    // The protocol's end is exclusive and place.end goes out unchanged, so it has to be the offset
    // just past the last byte.
    return {{"start", position(to, place.start)}, {"end", position(to, place.end)}};
}

json diagnostic(const context& to, const line_message& message)
{
    // The headline ends with the code, as clangd writes its checks'.
    std::string text = message.message + " [" + std::string(code_of(message.kind)) + "]";
    // For the headline "bad value [code]" and one note "set here", the client gets "bad value
    // [code]" and, on a second line, "note: set here".
    for (const line_message::note& note : message.notes)
        text += "\nnote: " + note.message;
    json d = {{"range", range(to, message.range)},
              {"severity", number_of(message.severity, severity_numbers)},
              {"source", "assemble"},
              {"code", code_of(message.kind)},
              {"message", std::move(text)},
              // The headline alone, for a client that shows the notes apart.
              {"data", {{"headline", message.message}}}};
    // location() writes to.uri, so a context that sets related_information needs its URI filled in
    // as well. Without notes the member is left out rather than sent empty.
    if (to.related_information && !message.notes.empty()) {
        json related = json::array();
        for (const line_message::note& note : message.notes)
            related.push_back({{"location", location(to, note.range)}, {"message", note.message}});
        d["relatedInformation"] = std::move(related);
    }
    return d;
}

json diagnostics(const context& to)
{
    // Starts as an array because a default json is null. A document without messages thus gives
    // [], which is what makes a client clear the diagnostics it showed before.
    json list = json::array();
    for (const line_message& message : to.doc.analysis().messages)
        list.push_back(diagnostic(to, message));
    return list;
}

json hover(const context& to, const std::optional<hover_answer>& answer)
{
    // nullptr turns into JSON null, the protocol's answer for "nothing here"; the other optional
    // answers below do the same.
    if (!answer)
        return nullptr;
    json result = {{"contents", {{"kind", name_of(answer->kind, markup_kind_names)}, {"value", answer->text}}}};
    if (answer->range)
        result["range"] = range(to, *answer->range);
    return result;
}

json signature_help(const std::optional<signature_answer>& answer)
{
    if (!answer)
        return nullptr;
    // An operand's label is its range of the form's text; the form is
    // ASCII, so bytes and units of either encoding agree.
    json parameters = json::array();
    // Each label is a pair [start, end) into the form's text. In a form "ADD Rd, Rr" the operand
    // Rd gives [4, 6], which the client marks while that parameter is active. The inner braces
    // stay an array because their first entry is a number.
    for (const byte_range& operand : answer->operands)
        parameters.push_back({{"label", {operand.start, operand.end}}});
    // There is one signature, hence activeSignature 0. json::array says outright that a list is
    // meant, instead of leaving a single braced entry to the library's reading of nested braces.
    return {{"signatures", json::array({{{"label", answer->form},
                                         {"documentation", answer->does},
                                         {"parameters", std::move(parameters)}}})},
            {"activeSignature", 0},
            {"activeParameter", answer->active}};
}

json definition(const context& to, const std::optional<definition_place>& place)
{
    if (!place)
        return nullptr;
    // A byte_range is a place in the open document itself; anything else is taken to be a
    // file_place. std::get throws if the variant holds another alternative, so a new one needs its
    // own branch before that call.
    if (const byte_range* in_document = std::get_if<byte_range>(&*place))
        return location(to, *in_document);
    const file_place& included = std::get<file_place>(*place);
    // to.doc's line index covers only the open document and cannot convert a column in another
    // file. The place therefore brings its column in both encodings, and one is picked here.
    const std::size_t column = to.encoding == position_encoding::utf8 ? included.column : included.column_utf16;
    const json start = {{"line", included.line}, {"character", column}};
    // The name's length has to be counted in the same units as the column. The name "é" at column
    // 4 ends at 6 in UTF-8 but at 5 in UTF-16.
    const json end = {{"line", included.line}, {"character", column + units_in(included.name, to.encoding)}};
    return {{"uri", file_uri(included.file)}, {"range", {{"start", start}, {"end", end}}}};
}

json locations(const context& to, const std::optional<std::vector<byte_range>>& ranges)
{
    // No value and an empty vector are different answers: the first gives null, the second [].
    if (!ranges)
        return nullptr;
    json list = json::array();
    for (const byte_range& place : *ranges)
        list.push_back(location(to, place));
    return list;
}

json document_highlight(const context& to, const std::optional<std::vector<highlight>>& highlights)
{
    if (!highlights)
        return nullptr;
    json list = json::array();
    for (const highlight& each : *highlights)
        list.push_back({{"range", range(to, each.range)}, {"kind", number_of(each.kind, highlight_kind_numbers)}});
    return list;
}

namespace {

// Writes what dumping position() would write, without building the object. nlohmann's default
// object keeps its keys sorted, so "character" comes before "line". A change to position() has to
// be made here too.
void append_position(std::string& out, const context& to, std::size_t offset)
{
    const text_position at = to.doc.lines().position_of(to.doc.text(), offset, to.encoding);
    out += "{\"character\":";
    out += std::to_string(at.character);
    out += ",\"line\":";
    out += std::to_string(at.line);
    out += '}';
}

// The text twin of range(); "end" sorts before "start".
void append_range(std::string& out, const context& to, byte_range place)
{
    out += "{\"end\":";
    append_position(out, to, place.end);
    out += ",\"start\":";
    append_position(out, to, place.start);
    out += '}';
}

void append_string(std::string& out, const std::string& text)
{
    // Going through json gets quotes, backslashes and control characters escaped. The `replace`
    // handler turns invalid UTF-8 into U+FFFD, where dump's default would throw; other non-ASCII
    // characters stay as they are.
    out += json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace

// Has to keep the same members as document_symbols(), so a field added to one belongs in the
// other, at its place in the sorted order.
std::string document_symbols_text(const context& to, const std::vector<document_symbol>& symbols)
{
    // Keys in the order a dump of the objects writes them (sorted).
    std::string out = "[";
    for (const document_symbol& symbol : symbols) {
        // `out` already holds the opening bracket, so a size above 1 means that a symbol was
        // written and a comma is due. No symbols give "[]".
        if (out.size() > 1)
            out += ',';
        out += "{\"detail\":";
        append_string(out, symbol.detail);
        out += ",\"kind\":";
        out += std::to_string(number_of(symbol.kind, symbol_kind_numbers));
        out += ",\"name\":";
        append_string(out, symbol.name);
        out += ",\"range\":";
        append_range(out, to, symbol.range);
        out += ",\"selectionRange\":";
        append_range(out, to, symbol.selection);
        out += '}';
    }
    out += ']';
    return out;
}

json document_symbols(const context& to, const std::vector<document_symbol>& symbols)
{
    json list = json::array();
    for (const document_symbol& symbol : symbols)
        list.push_back({{"name", symbol.name},
                        {"detail", symbol.detail},
                        {"kind", number_of(symbol.kind, symbol_kind_numbers)},
                        {"range", range(to, symbol.range)},
                        {"selectionRange", range(to, symbol.selection)}});
    return list;
}

json completion(const context& to, const completion_list& list)
{
    json items = json::array();
    for (const completion_item& item : list.items) {
        json each = {{"label", item.label},
                     {"kind", number_of(item.kind, completion_kind_numbers)},
                     {"detail", item.detail}};
        // The optional members are left out when unset instead of being sent as null.
        if (item.documentation)
            each["documentation"] = *item.documentation;
        if (item.filter_text)
            each["filterText"] = *item.filter_text;
        // The range is one of the document's current text, so the item has to come from the same
        // state of the document as `to`.
        if (item.edit)
            each["textEdit"] = {{"range", range(to, item.edit->range)}, {"newText", item.edit->text}};
        items.push_back(std::move(each));
    }
    // A bare array tells the client that the list is complete and that it may filter it by itself
    // as the user types; isIncomplete makes it ask again.
    if (list.incomplete)
        return {{"isIncomplete", true}, {"items", std::move(items)}};
    return items;
}

json prepare_rename(const context& to, const std::optional<rename_place>& place)
{
    if (!place)
        return nullptr;
    return {{"range", range(to, place->range)}, {"placeholder", place->placeholder}};
}

json text_edits(const context& to, const std::vector<text_edit>& edits)
{
    json list = json::array();
    // All ranges are converted against the text before any edit. The protocol reads them that way
    // too, so an edit's offsets must not be shifted for the ones before it.
    for (const text_edit& edit : edits)
        list.push_back({{"range", range(to, edit.range)}, {"newText", edit.text}});
    return list;
}

json workspace_edit(const context& to, const std::vector<text_edit>& edits)
{
    // The inner braces form an object with the URI as its key, so to.uri must be set. Without
    // edits the URI still stands there, with an empty list.
    return {{"changes", {{to.uri, text_edits(to, edits)}}}};
}

json code_actions(const context& to, const std::vector<code_action>& actions)
{
    json list = json::array();
    // `mends` is dereferenced, so each action needs a message that still exists when this runs.
    // The message goes through diagnostic(), the function that also makes the published ones, so
    // that the client sees the same diagnostic in both. Each action carries exactly one edit.
    for (const code_action& action : actions)
        list.push_back({{"title", action.title},
                        {"kind", name_of(action.kind, code_action_kind_names)},
                        {"diagnostics", json::array({diagnostic(to, *action.mends)})},
                        {"isPreferred", action.preferred},
                        {"edit", workspace_edit(to, {action.edit})}});
    return list;
}

json inlay_hints(const context& to, const std::vector<inlay_hint>& hints)
{
    json list = json::array();
    for (const inlay_hint& hint : hints)
        list.push_back({{"position", position(to, hint.offset)}, {"label", hint.label}, {"paddingRight", hint.padding_right}});
    return list;
}

// Tokens must come sorted by line and, within a line, by start. The differences are unsigned, so a
// token that lies before its predecessor would wrap round to a huge number.
std::vector<std::uint32_t> semantic_token_data(const context& to, const std::vector<semantic_token>& tokens)
{
    const line_index& lines = to.doc.lines();
    const std::string_view text = to.doc.text();
    std::vector<std::uint32_t> data;
    data.reserve(tokens.size() * 5);
    std::uint32_t previous_line = 0, previous_start = 0;
    for (const semantic_token& token : tokens) {
        const std::size_t line_start = lines.line_start(token.line);
        // The column in bytes, which is final only for an ASCII line.
        auto start = static_cast<std::uint32_t>(token.offset - line_start);
        std::uint32_t length = token.length;
        // On an ASCII line a byte is a unit of either encoding.
        if (!lines.ascii(token.line)) {
            // Counts anew from the line's start, since every earlier non-ASCII character shifts
            // the column. In "é x" the x is at byte 3, but at unit 2 in UTF-16.
            start = static_cast<std::uint32_t>(units_in(text.substr(line_start, token.offset - line_start), to.encoding));
            length = static_cast<std::uint32_t>(units_in(text.substr(token.offset, token.length), to.encoding));
        }
        // The start is relative to the previous token only on the same line; on a new line it
        // counts from the line's beginning. Tokens at (2, 4), (2, 10) and (5, 1) give the pairs
        // (2, 4), (0, 6) and (3, 1). The first token is measured from (0, 0).
        const std::uint32_t delta_line = token.line - previous_line;
        data.insert(data.end(), {delta_line, delta_line == 0 ? start - previous_start : start, length,
                                 static_cast<std::uint32_t>(token.type), token.declaration ? 1u : 0u});
        previous_line = token.line;
        // Keeps the converted start, not the byte column, so that the next difference is in the
        // client's units.
        previous_start = start;
    }
    return data;
}

json semantic_tokens(const context& to, const std::vector<semantic_token>& tokens)
{
    return {{"data", semantic_token_data(to, tokens)}};
}

json word_fields(const std::optional<line_words>& words)
{
    if (!words)
        return nullptr;
    json list = json::array();
    // A running copy: words->address must stay the first word's address for the result's own
    // "address" below.
    std::uint32_t address = words->address;
    for (const explained_word& word : words->words) {
        json fields = json::array();
        for (const word_field& field : word.fields)
            fields.push_back({{"name", field.name},
                              {"high", field.high_bit},
                              {"low", field.low_bit},
                              {"bits", bit_text(field.bits, field.high_bit, field.low_bit)},
                              {"meaning", field.meaning},
                              {"waiting", field.waiting}});
        // The postfix increment writes the address and then moves on, so the words count as lying
        // one address apart: a line at 16 with two words lists 16 and 17.
        list.push_back({{"address", address++}, {"word", hex4(word.word)}, {"does", word.does}, {"fields", std::move(fields)}});
    }
    return {{"line", words->line}, {"address", words->address}, {"words", std::move(list)}};
}

json capabilities(position_encoding encoding)
{
    // Has to be the encoding that later contexts carry; otherwise client and server would disagree
    // on columns in lines with non-ASCII characters.
    return {{"positionEncoding", encoding == position_encoding::utf8 ? "utf-8" : "utf-16"},
            {"textDocumentSync", {{"openClose", true}, {"change", incremental_sync}}},
            {"hoverProvider", true},
            {"signatureHelpProvider", {{"triggerCharacters", {" ", ","}}}},
            {"definitionProvider", true},
            {"referencesProvider", true},
            {"documentHighlightProvider", true},
            {"documentSymbolProvider", true},
            {"completionProvider", {{"triggerCharacters", {"$", ",", " ", "("}}}},
            {"renameProvider", {{"prepareProvider", true}}},
            {"inlayHintProvider", true},
            {"documentFormattingProvider", true},
            {"documentRangeFormattingProvider", true},
            {"codeActionProvider", {{"codeActionKinds", {name_of(code_action_kind::quick_fix, code_action_kind_names)}}}},
            {"semanticTokensProvider",
             {{"legend", {{"tokenTypes", semantic_token_type_names}, {"tokenModifiers", {declaration_modifier}}}},
              {"full", true}}}};
}

} // namespace to_proto
