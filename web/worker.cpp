// The page's one WebAssembly module, run in its Web Worker: the language
// server's message handler, and the outputs of the same assembly for the
// page's panes.
//
// The worker hands over one message body at a time (no framing: postMessage
// keeps messages apart) and reads back the messages to send, one a line (a
// message as dumped holds no raw line feed). Each change of the document
// is assembled once, by the server; the listing, the symbol map, the image
// in its format, each line's place and the disassembly of that same run
// are then read here, by assembler_outputs, as byte ranges of this module's
// memory that a JSON header names (the texts only where they changed). Every fact the page needs of the core
// (the names, the formats, the byte rules of the highlighting, the layout
// of a word and of the line table) comes from assembler_facts: the page
// writes none of them again.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <emscripten/emscripten.h>

#include "disassemble/disassemble.h"
#include "driver/driver.h"
#include "encode/tables.h"
#include "lsp/features.h"
#include "lsp/server.h"
#include "lsp/to_proto.h"
#include "output/image_format.h"
#include "output/listing.h"

namespace {

using nlohmann::json;

language_server server;
std::string replies;
std::string header;

// The page's settings: its document, and what its runs make.
std::string page_uri;
std::uint64_t reported_run = 0; // the run whose outputs were read last

// The semantic tokens of the last run, five numbers a token as the
// protocol encodes them: handed over after the outputs, as numbers, rather
// than as a reply the page's thread would parse.
std::vector<std::uint32_t> tokens;

// The disassembly of the last words, made again only where they change.
disassembly_cache disassembly;

// The text outputs go to the page in blocks of this many lines, each only
// when it changed since the text handed over before: an edit of one word
// copies out a block of each text rather than megabytes. The page lays out
// its panes a block at a time as well.
constexpr std::size_t text_block_lines = 500;

/// A text output as it was last handed over.
struct sent_text {
    std::string text;
    std::vector<std::size_t> block_ends;
};
sent_text sent_listing, sent_symbol_map, sent_disassembly;

static_assert(std::is_standard_layout_v<listed_line> && sizeof(listed_line) == 4 * sizeof(std::uint32_t),
              "the page reads the line table as four 32-bit numbers a line");

const char* dump_replies(const std::vector<json>& out)
{
    replies.clear();
    for (const json& message : out) {
        replies += message.dump(-1, ' ', false, json::error_handler_t::replace);
        replies += '\n';
    }
    return replies.c_str();
}

/// Which bytes the assembler reads as what, found by assembling a probe
/// for every printable byte X, so that the page's highlighting follows the
/// assembler's own rules: the bytes for which
///   - "Xc" is a comment line (nothing made, nothing warned);
///   - "halt Xc" ends in a comment after the statement;
///   - "addi $t0, $t0, 1Xc" ends its operand in a comment;
///   - "addi $t0, $t0, X" reads X as a number, not as a label.
json syntax_facts()
{
    assembly_options options;
    options.warnings = true;
    auto clean = [&](const std::string& source, bool no_words) {
        assembly_result result = assemble_program(source, options);
        return result.status == 0 && result.warnings.empty() && (!no_words || result.words.empty());
    };
    std::string comment_at_start, comment_after_statement, comment_in_operand, number_start;
    for (char c = '!'; c <= '~'; ++c) {
        const std::string x(1, c);
        if (clean(x + "c\n", true))
            comment_at_start += c;
        if (clean("halt " + x + "c\n", false))
            comment_after_statement += c;
        if (clean("addi $t0, $t0, 1" + x + "c\n", false))
            comment_in_operand += c;
        if (assemble_program("addi $t0, $t0, " + x + "\n", {}).status == 0)
            number_start += c;
    }
    return {{"comment_at_start", comment_at_start},
            {"comment_after_statement", comment_after_statement},
            {"comment_in_operand", comment_in_operand},
            {"number_start", number_start}};
}

json part(const void* data, std::size_t count)
{
    return json::array({reinterpret_cast<std::uintptr_t>(data), count});
}

/// The blocks of `text`, in order, for the header: each a [address, size]
/// range of this module's memory, or null where it is the same as the
/// block at its place in the text handed over before. Keeps `text` as the
/// one handed over.
json changed_blocks(std::string_view text, sent_text& sent)
{
    json blocks = json::array();
    std::vector<std::size_t> ends;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = start;
        for (std::size_t line = 0; line < text_block_lines && end < text.size(); ++line) {
            const std::size_t feed = text.find('\n', end);
            end = feed == std::string_view::npos ? text.size() : feed + 1;
        }
        const std::size_t index = ends.size();
        const std::size_t sent_start = index == 0 ? 0 : index <= sent.block_ends.size() ? sent.block_ends[index - 1] : 0;
        const bool same = index < sent.block_ends.size() && sent.block_ends[index] - sent_start == end - start
                          && std::string_view(sent.text).substr(sent_start, end - start) == text.substr(start, end - start);
        blocks.push_back(same ? json(nullptr) : part(text.data() + start, end - start));
        ends.push_back(end);
        start = end;
    }
    sent.text.assign(text);
    sent.block_ends = std::move(ends);
    return blocks;
}

} // namespace

extern "C" {

/// Handles the language server's message body of `size` bytes at `body`;
/// returns the messages to send, each a line, valid until the next call.
EMSCRIPTEN_KEEPALIVE const char* assembler_handle(const char* body, std::size_t size)
{
    std::vector<json> out;
    server.handle_body(std::string_view(body, size), out);
    return dump_replies(out);
}

/// The length in bytes of what assembler_handle or assembler_configure returned
/// last.
EMSCRIPTEN_KEEPALIVE std::size_t assembler_reply_size() { return replies.size(); }

/// Takes the page's settings, a JSON object: "uri" (its document),
/// "format" (an image format's name), "extended" (the language level) and
/// "warnings_are_errors". The open
/// documents are assembled again with them; returns the messages to send,
/// as assembler_handle does, or an empty text for settings it cannot read.
EMSCRIPTEN_KEEPALIVE const char* assembler_configure(const char* settings, std::size_t size)
{
    const json parsed = json::parse(std::string_view(settings, size), nullptr, false);
    std::vector<json> out;
    if (!parsed.is_object() || !parsed.contains("uri") || !parsed["uri"].is_string())
        return dump_replies(out);
    page_uri = parsed["uri"].get<std::string>();
    assembly_options options = default_document_options();
    options.listing = true;
    options.symbol_map = true;
    if (parsed.contains("format") && parsed["format"].is_string())
        if (auto format = image_format_named(parsed["format"].get<std::string>()))
            options.format = *format;
    auto flag = [&](const char* name) { return parsed.contains(name) && parsed[name].is_boolean() && parsed[name].get<bool>(); };
    options.warnings_are_errors = flag("warnings_are_errors");
    options.extended = flag("extended");
    server.set_assembly_options(options, out);
    reported_run = 0;
    return dump_replies(out);
}

/// The outputs of the page's document's last assembly, if it was not read
/// yet: a JSON object with its "version", "status" (as the program's exit
/// status), "format" and "word_count", and "parts", each a [address, count]
/// range of this module's memory, valid until the next call: "image" as
/// bytes, "words" as 16-bit words, "lines" as four 32-bit numbers a line
/// (see assembler_facts), and "listing", "symbol_map" and "disassembly"
/// as their blocks of text_block_lines lines (see changed_blocks).
/// An empty text when there is nothing new.
EMSCRIPTEN_KEEPALIVE const char* assembler_outputs()
{
    header.clear();
    const document* doc = server.find_document(page_uri);
    if (doc == nullptr || doc->analysis().run == reported_run)
        return header.c_str();
    reported_run = doc->analysis().run;
    const assembly_result& result = doc->analysis().outputs;
    const std::string_view shown_disassembly = result.status == 0 ? std::string_view(disassembly.disassemble(result.words)) : std::string_view();
    json outputs = {
        {"version", doc->version()},
        {"status", result.status},
        {"word_count", result.words.size()},
        {"parts",
         {{"image", part(result.image.data(), result.image.size())},
          {"listing", changed_blocks(result.listing, sent_listing)},
          {"symbol_map", changed_blocks(result.symbol_map, sent_symbol_map)},
          {"disassembly", changed_blocks(shown_disassembly, sent_disassembly)},
          {"words", part(result.words.data(), result.words.size())},
          {"lines", part(result.lines.data(), result.lines.size() * 4)}}},
    };
    header = outputs.dump();
    return header.c_str();
}

/// The semantic tokens of the run that assembler_outputs read last, as
/// the 32-bit numbers of the protocol's encoding (in the server's legend):
/// a JSON [address, count] range of this module's memory, valid until the
/// next call. Asked for after the outputs are handed over, as the panes
/// wait for those and the editor's colours for these.
EMSCRIPTEN_KEEPALIVE const char* assembler_tokens()
{
    tokens.clear();
    if (const document* doc = server.find_document(page_uri); doc != nullptr && doc->analysis().run == reported_run)
        tokens = to_proto::semantic_token_data({*doc, server.encoding()}, semantic_tokens(*doc));
    header = part(tokens.data(), tokens.size()).dump();
    return header.c_str();
}

/// What the page takes from the core, as a JSON object: "names" (the
/// mnemonics, registers and directives, lower case, as the language
/// ignores letter case), "syntax" (see syntax_facts), "formats" (each
/// format's name and file extension, in the core's order), "line_fields"
/// (the four numbers of a line in assembler_outputs' "lines", in order),
/// "no_address" (the address of a line that shows none), "word_fields"
/// (an instruction word's fields, from the highest bits) and
/// "text_block_lines" (the lines of a block of the text outputs).
EMSCRIPTEN_KEEPALIVE const char* assembler_facts()
{
    static const std::string facts = [] {
        json names = {{"mnemonics", json::array()},
                      {"registers", json::array()},
                      {"directives", json::array()},
                      {"extended_directives", json::array()}};
        for (const statement_info& info : statement_table)
            names["mnemonics"].push_back(info.mnemonic);
        for (std::string_view name : register_names)
            names["registers"].push_back(name);
        for (const directive_info& info : directive_table)
            names["directives"].push_back(info.name);
        for (std::string_view name : extended_directive_names)
            names["extended_directives"].push_back(name);
        json formats = json::array();
        for (std::size_t i = 0; i < image_format_count; ++i) {
            const auto format = static_cast<image_format>(i);
            formats.push_back({{"name", image_format_name(format)}, {"extension", image_extension(format)}});
        }
        json word_fields = json::array();
        for (const word_field_info& field : word_field_table)
            word_fields.push_back({{"name", field.name}, {"high", field.high_bit}, {"low", field.low_bit}});
        return json{{"names", names},
                    {"syntax", syntax_facts()},
                    {"formats", formats},
                    {"line_fields", {"address", "words", "row", "rows"}},
                    {"no_address", no_address},
                    {"word_fields", word_fields},
                    {"text_block_lines", text_block_lines}}
            .dump();
    }();
    return facts.c_str();
}

} // extern "C"
