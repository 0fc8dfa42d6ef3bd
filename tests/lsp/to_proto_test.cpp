// The protocol's JSON made of the features' answers: ranges on lines with
// characters of several bytes, in both encodings, and the kinds as the
// protocol numbers and names them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "lsp/features.h"
#include "lsp/to_proto.h"

using nlohmann::json;

namespace {

// Line 0 is ASCII but for its comment; on lines 1 and 2 an emoji (4 bytes,
// 2 UTF-16 units) starts the label, so every later column differs between
// the encodings; line 3 has an error.
const std::string text = "x: halt ; \xC3\xA9\n"
                         "\xF0\x9F\x98\x80y: la $t0, \xF0\x9F\x98\x80y\n"
                         "\xF0\x9F\x98\x80z: lw $t0, 0x10($sp)\n"
                         "  add $t0,, $t1, $t2\n";

document assembled()
{
    document doc(text, 1);
    doc.assemble();
    return doc;
}

std::size_t offset_of(std::string_view needle, std::size_t from = 0)
{
    const std::size_t at = text.find(needle, from);
    EXPECT_NE(at, std::string::npos) << needle;
    return at;
}

json range(std::uint32_t line, std::uint32_t start, std::uint32_t end)
{
    return {{"start", {{"line", line}, {"character", start}}}, {"end", {{"line", line}, {"character", end}}}};
}

struct encoding_case {
    position_encoding encoding;
    json definition;   // of 😀y, as written on line 1
    json reference;    // its use after "la $t0, "
    json warning;      // on the 0x10 of line 2
    json typed;        // the "$t" typed on line 2, replaced by a register
};

TEST(ToProto, RangesCountTheAgreedUnitsOnLinesWithWideCharacters)
{
    const document doc = assembled();
    using enum position_encoding;
    const std::vector<encoding_case> cases = {
        {utf16, range(1, 0, 3), range(1, 13, 16), range(2, 13, 17), range(2, 8, 10)},
        {utf8, range(1, 0, 5), range(1, 15, 20), range(2, 15, 19), range(2, 10, 12)},
    };
    const std::size_t reference = offset_of("\xF0\x9F\x98\x80y", offset_of("la "));
    for (const encoding_case& c : cases) {
        SCOPED_TRACE(c.encoding == utf8 ? "utf-8" : "utf-16");
        const to_proto::context to{doc, c.encoding, "file:///p.s"};

        const json locations = to_proto::locations(to, references(doc, reference + 1, true));
        ASSERT_EQ(locations.size(), 2u);
        EXPECT_EQ(locations[0]["range"], c.definition);
        EXPECT_EQ(locations[1]["range"], c.reference);
        EXPECT_EQ(locations[1]["uri"], "file:///p.s");
        EXPECT_EQ(to_proto::hover(to, hover(doc, reference))["range"], c.reference);

        const json diagnostics = to_proto::diagnostics(to);
        ASSERT_EQ(diagnostics.size(), 2u);
        EXPECT_EQ(diagnostics[0]["range"], c.warning);

        // A register typed after the emoji: the edit replaces what is typed.
        const std::size_t typed_end = offset_of("$t0", offset_of("lw ")) + 2;
        const json items = to_proto::completion(to, completion(doc, typed_end));
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(items[0]["textEdit"]["range"], c.typed);

        // The semantic tokens of line 2 start at the label, then at "lw",
        // then at "$t0": relative starts in the encoding's units.
        const std::vector<std::uint32_t> data = to_proto::semantic_token_data(to, semantic_tokens(doc));
        std::vector<std::uint32_t> line_2_starts;
        for (std::size_t i = 0, line = 0, start = 0; i + 5 <= data.size(); i += 5) {
            start = data[i] == 0 ? start + data[i + 1] : data[i + 1];
            line += data[i];
            if (line == 2)
                line_2_starts.push_back(static_cast<std::uint32_t>(start));
        }
        ASSERT_GE(line_2_starts.size(), 3u);
        const std::uint32_t after_emoji = c.encoding == utf16 ? 0 : 2;
        EXPECT_EQ(line_2_starts[0], 0u);
        EXPECT_EQ(line_2_starts[1], 5u + after_emoji);
        EXPECT_EQ(line_2_starts[2], 8u + after_emoji);
    }
}

TEST(ToProto, DefinitionsInIncludedFilesCountTheAgreedUnits)
{
    // A folder with a blank in its name, which the URI escapes.
    const std::filesystem::path folder = std::filesystem::path(testing::TempDir()) / "to proto";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "lib.s") << "caf\xC3\xA9: halt\n\xC3\xA9: .equ K, 4\n";
    const std::string source = ".include \"lib.s\"\n.dw caf\xC3\xA9\n.dw K\n";
    document doc(source, 1);
    assembly_options options = default_document_options();
    options.extended = true;
    doc.assemble(options, (folder / "prog.s").string());
    ASSERT_TRUE(doc.analysis().messages.empty());
    const std::string uri = "file://" + std::string(testing::TempDir()) + "to%20proto/lib.s";
    struct place_case {
        position_encoding encoding;
        std::size_t offset;
        json range;
    };
    const std::vector<place_case> cases = {
        {position_encoding::utf16, source.find("caf"), range(0, 0, 4)},
        {position_encoding::utf8, source.find("caf"), range(0, 0, 5)},
        {position_encoding::utf16, source.find("K"), range(1, 8, 9)},
        {position_encoding::utf8, source.find("K"), range(1, 9, 10)},
    };
    for (const place_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << (c.encoding == position_encoding::utf8 ? " utf-8" : " utf-16"));
        const json found = to_proto::definition({doc, c.encoding, "file:///p.s"}, definition(doc, c.offset));
        EXPECT_EQ(found["uri"], uri);
        EXPECT_EQ(found["range"], c.range);
    }
    std::filesystem::remove_all(folder);
}

/// The name of a semantic token's type in the legend the server sends.
std::string legend_type(std::uint32_t type)
{
    return to_proto::capabilities(position_encoding::utf16)["semanticTokensProvider"]["legend"]["tokenTypes"][type];
}

TEST(ToProto, KindsAreTheProtocolsNumbersAndNames)
{
    const document doc = assembled();
    const to_proto::context to{doc, position_encoding::utf16, "file:///p.s"};

    // DiagnosticSeverity: Warning 2, Error 1.
    const json diagnostics = to_proto::diagnostics(to);
    ASSERT_EQ(diagnostics.size(), 2u);
    EXPECT_EQ(diagnostics[0]["severity"], 2);
    EXPECT_EQ(diagnostics[1]["severity"], 1);

    // CompletionItemKind: Keyword 14 for a mnemonic, Variable 6 for a
    // register, Constant 21 for a label.
    const std::vector<std::pair<std::size_t, int>> completions = {
        {offset_of("halt"), 14},
        {offset_of("$t0", offset_of("la ")) + 1, 6},
        {offset_of("\xF0\x9F\x98\x80y", offset_of("la ")), 21},
    };
    for (const auto& [offset, kind] : completions) {
        SCOPED_TRACE(offset);
        const json items = to_proto::completion(to, completion(doc, offset));
        ASSERT_FALSE(items.empty());
        EXPECT_EQ(items[0]["kind"], kind);
    }

    // SymbolKind Constant 14; DocumentHighlightKind Write 3 for the
    // definition, Read 2 for the use.
    const json symbols = to_proto::document_symbols(to, document_symbols(doc));
    ASSERT_EQ(symbols.size(), 3u);
    EXPECT_EQ(symbols[0]["kind"], 14);
    const json highlights = to_proto::document_highlight(to, document_highlight(doc, offset_of("y:")));
    ASSERT_EQ(highlights.size(), 2u);
    EXPECT_EQ(highlights[0]["kind"], 3);
    EXPECT_EQ(highlights[1]["kind"], 2);

    EXPECT_EQ(to_proto::hover(to, hover(doc, offset_of("halt")))["contents"]["kind"], "markdown");
    const json actions = to_proto::code_actions(to, code_actions(doc, offset_of("add"), text.size()));
    ASSERT_EQ(actions.size(), 1u);
    EXPECT_EQ(actions[0]["kind"], "quickfix");
    EXPECT_EQ(actions[0]["diagnostics"][0]["severity"], 1);
    EXPECT_EQ(to_proto::capabilities(position_encoding::utf16)["textDocumentSync"]["change"], 2); // Incremental

    // Each token's type, read back through the legend, is what it is; a
    // definition has the declaration modifier (bit 0).
    const std::vector<std::uint32_t> data = to_proto::semantic_token_data(to, semantic_tokens(doc));
    const std::vector<std::pair<std::string, std::uint32_t>> expected = {
        {"function", 1}, {"keyword", 0}, {"comment", 0},                   // x: halt ; é
        {"function", 1}, {"keyword", 0}, {"variable", 0}, {"function", 0}, // 😀y: la $t0, 😀y
        {"function", 1}, {"keyword", 0}, {"variable", 0}, {"number", 0}, {"variable", 0},
    };
    ASSERT_GE(data.size(), expected.size() * 5);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(legend_type(data[i * 5 + 3]), expected[i].first);
        EXPECT_EQ(data[i * 5 + 4], expected[i].second);
    }
}

// The outline written as text is the dump of its objects, byte for byte:
// wide characters in both encodings, a label defined twice, an empty
// document, and a byte that is no UTF-8 (replaced, as every answer's dump).
TEST(ToProto, TheOutlineAsTextIsTheDumpOfItsObjects)
{
    const std::vector<std::string> sources = {
        text,
        "",
        "a: halt\na: halt\n\"q\\: noop\n",
        "\xE4x: halt\nb\xFF: noop\n",
    };
    for (const std::string& source : sources)
        for (const position_encoding encoding : {position_encoding::utf16, position_encoding::utf8}) {
            SCOPED_TRACE(source);
            document doc(source, 1);
            doc.assemble();
            const to_proto::context to{doc, encoding, "file:///p.s"};
            const std::vector<document_symbol> symbols = document_symbols(doc);
            EXPECT_EQ(to_proto::document_symbols_text(to, symbols),
                      to_proto::document_symbols(to, symbols).dump(-1, ' ', false, json::error_handler_t::replace));
        }
}

} // namespace
