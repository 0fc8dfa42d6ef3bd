// The bundled example programs and every example of the language
// reference assemble to exactly what is written down for them, so neither
// can drift from the program.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <set>
#include <sstream>

#include "driver/driver.h"
#include "harness.h"

namespace {

const std::string root = SOURCE_ROOT;

struct fenced_block {
    std::string kind; // the word after the opening fence
    std::string text;
    int line;
};

/// The fenced code blocks of a Markdown text, in order.
std::vector<fenced_block> fenced_blocks(const std::string& markdown)
{
    std::vector<fenced_block> blocks;
    std::istringstream in(markdown);
    std::string line;
    int number = 0;
    fenced_block* open = nullptr;
    while (std::getline(in, line)) {
        ++number;
        if (line.rfind("```", 0) == 0) {
            if (open == nullptr) {
                blocks.push_back({line.substr(3), "", number});
                open = &blocks.back();
            } else {
                open = nullptr;
            }
        } else if (open != nullptr) {
            open->text += line + "\n";
        }
    }
    return blocks;
}

/// The code spans of one Markdown table cell, in order; a span followed by
/// "×N" stands N times. "`.dw 0` ×3" gives three copies of ".dw 0".
std::vector<std::string> code_spans(const std::string& cell)
{
    std::vector<std::string> spans;
    const std::string times = "\xC3\x97"; // ×, in UTF-8
    std::size_t at = 0;
    for (;;) {
        const std::size_t open = cell.find('`', at);
        if (open == std::string::npos)
            return spans;
        const std::size_t close = cell.find('`', open + 1);
        if (close == std::string::npos) {
            ADD_FAILURE() << "unclosed code span in table cell: " << cell;
            return spans;
        }
        const std::string span = cell.substr(open + 1, close - open - 1);
        at = close + 1;
        while (at < cell.size() && cell[at] == ' ')
            ++at;
        int count = 1;
        if (cell.compare(at, times.size(), times) == 0) {
            at += times.size();
            std::size_t digits = 0;
            while (at + digits < cell.size() && std::isdigit(static_cast<unsigned char>(cell[at + digits])))
                ++digits;
            EXPECT_GT(digits, 0u) << "a count must follow × in table cell: " << cell;
            count = digits > 0 ? std::stoi(cell.substr(at, digits)) : 1;
            at += digits;
        }
        for (int i = 0; i < count; ++i)
            spans.push_back(span);
    }
}

/// The cells of a Markdown table row "| a | b |", without their padding.
std::vector<std::string> table_cells(const std::string& line)
{
    std::vector<std::string> cells;
    std::size_t at = 1;
    for (std::size_t bar = line.find('|', at); bar != std::string::npos; bar = line.find('|', at)) {
        std::string cell = line.substr(at, bar - at);
        const std::size_t first = cell.find_first_not_of(' ');
        const std::size_t last = cell.find_last_not_of(' ');
        cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
        at = bar + 1;
    }
    return cells;
}

std::string without_trailing_space(std::string text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n'))
        text.pop_back();
    return text;
}

} // namespace

TEST(Examples, AssembleToTheirCheckedInImages)
{
    int checked = 0;
    for (const auto& entry : std::filesystem::directory_iterator(root + "/examples")) {
        if (entry.path().extension() != ".s")
            continue;
        SCOPED_TRACE(entry.path().filename().string());
        std::optional<std::string> source = read_file(entry.path());
        std::optional<std::string> expected =
            read_file(root + "/examples/expected/" + entry.path().stem().string() + ".hex");
        ASSERT_TRUE(source.has_value());
        ASSERT_TRUE(expected.has_value()) << "every example needs its expected image";
        expect_assembles(ok(*source, *expected));
        ++checked;
    }
    EXPECT_GE(checked, 4) << "the example programs are missing";
}

namespace {

/// The result block kinds that show one output of a run, with the
/// arguments that make it: the output goes to standard output, except for
/// warnings and diagnostics, which go to standard error; a run that shows
/// diagnostics may fail.
struct output_kind {
    std::string kind;
    std::vector<std::string> options;
    bool on_standard_error;
    bool may_fail = false;
    bool laid_out = false; // the output of assemble-format, not of assemble
};

std::optional<output_kind> output_kind_of(const std::string& kind)
{
    if (kind == "listing")
        return output_kind{kind, {"-o", "image.out", "-l", "-"}, false};
    if (kind == "map")
        return output_kind{kind, {"-o", "image.out", "-m", "-"}, false};
    if (kind == "warnings")
        return output_kind{kind, {"-W", "-o", "image.out"}, true};
    // Every error and warning, in each format.
    if (kind == "errors")
        return output_kind{kind, {"--max-errors=0", "-W", "-o", "image.out"}, true, true};
    if (kind == "gnu")
        return output_kind{kind, {"--error-format=gnu", "--color=never", "--max-errors=0", "-W", "-o", "image.out"},
                           true, true};
    if (kind == "json")
        return output_kind{kind, {"--error-format=json", "--max-errors=0", "-W", "-o", "image.out"}, true, true};
    if (kind == "formatted")
        return output_kind{kind, {}, false, false, true};
    if (kind.rfind("image ", 0) == 0 && image_format_named(kind.substr(6)))
        return output_kind{kind, {"-f", kind.substr(6), "-o", "-"}, false};
    return std::nullopt;
}

void expect_output(const std::string& source, const output_kind& kind, const std::string& expected)
{
    temp_dir dir;
    write_file(dir.file("prog.s"), source);
    std::vector<std::string> args = kind.options;
    args.push_back("prog.s");
    process_result run = kind.laid_out ? run_process(ASSEMBLE_FORMAT_BINARY, args, dir.path())
                                       : run_assemble(args, dir.path());
    if (!kind.may_fail) {
        EXPECT_EQ(run.status, 0);
    }
    EXPECT_EQ(kind.on_standard_error ? run.err : run.out, expected);
    if (!kind.on_standard_error) {
        EXPECT_EQ(run.err, "");
    }
}

} // namespace

TEST(Examples, LanguageReferenceExamplesHold)
{
    std::optional<std::string> doc = read_file(root + "/docs/language.md");
    ASSERT_TRUE(doc.has_value());
    const std::vector<fenced_block> blocks = fenced_blocks(*doc);
    int examples = 0;
    int extended_examples = 0;
    std::set<std::string> kinds_shown;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE("docs/language.md line " + std::to_string(blocks[i].line));
        // "```listing examples/example.s": the listing of a bundled example.
        if (blocks[i].kind.rfind("listing ", 0) == 0) {
            std::optional<std::string> source = read_file(root + "/" + blocks[i].kind.substr(8));
            ASSERT_TRUE(source.has_value()) << blocks[i].kind;
            expect_output(*source, *output_kind_of("listing"), blocks[i].text);
            ++examples;
            continue;
        }
        // "```asm extended": assembled with --extended, then its words or
        // its message.
        if (blocks[i].kind == "asm extended") {
            ASSERT_LT(i + 1, blocks.size()) << "an asm example needs a result block after it";
            const fenced_block& result = blocks[i + 1];
            temp_dir dir;
            write_file(dir.file("prog.s"), blocks[i].text);
            process_result run = run_assemble({"--extended", "prog.s"}, dir.path());
            if (result.kind == "hex") {
                EXPECT_EQ(run.err, "");
                EXPECT_EQ(without_trailing_space(read_file(dir.file("prog.hex")).value_or("<no output>")),
                          without_trailing_space(result.text));
            } else {
                EXPECT_EQ(result.kind, "error") << "an extended example needs a hex or error block after it";
                EXPECT_EQ(run.status, 1);
                EXPECT_EQ(run.err, result.text);
            }
            ++examples;
            ++extended_examples;
            continue;
        }
        if (blocks[i].kind != "asm")
            continue;
        ASSERT_LT(i + 1, blocks.size()) << "an asm example needs a result block after it";
        const fenced_block& result = blocks[i + 1];
        std::string source = blocks[i].text;
        if (result.kind == "hex") {
            // Assemble, then compare ignoring the final space, which the
            // reference need not show.
            temp_dir dir;
            write_file(dir.file("prog.s"), source);
            process_result run = run_assemble({"prog.s"}, dir.path());
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(without_trailing_space(read_file(dir.file("prog.hex")).value_or("<no output>")),
                      without_trailing_space(result.text));
        } else if (result.kind == "error") {
            expect_assembles(fails(source, result.text));
        } else if (!output_kind_of(result.kind)) {
            ADD_FAILURE() << "an asm example needs a hex, error, listing, map, warnings, errors, gnu, json, image "
                             "or formatted block after it";
        }
        // A source may be followed by several of its outputs.
        for (std::size_t j = output_kind_of(result.kind) ? i + 1 : i + 2; j < blocks.size(); ++j) {
            std::optional<output_kind> next = output_kind_of(blocks[j].kind);
            if (!next)
                break;
            SCOPED_TRACE("docs/language.md line " + std::to_string(blocks[j].line));
            expect_output(source, *next, blocks[j].text);
            kinds_shown.insert(next->kind);
        }
        ++examples;
    }
    EXPECT_GE(examples, 20) << "the language reference lost its examples";
    EXPECT_GE(extended_examples, 8) << "the extended language lost its examples";
    // Each output has its checked example.
    for (const char* kind : {"listing", "map", "warnings", "errors", "gnu", "json", "image logisim", "image readmemh",
                             "image mif", "image coe", "formatted"})
        EXPECT_TRUE(kinds_shown.count(kind)) << "no checked example of " << kind;
}

// A table whose first two columns are "You write" and "You get" holds a
// source in the code spans of its first cell, one line each, and the words
// it assembles to in those of its second; "×N" repeats a span N times.
TEST(Examples, LanguageReferenceTablesOfSourcesHold)
{
    std::optional<std::string> doc = read_file(root + "/docs/language.md");
    ASSERT_TRUE(doc.has_value());
    std::istringstream in(*doc);
    std::string line;
    int number = 0;
    bool in_table = false;
    bool checked_table = false;
    int rows = 0;
    while (std::getline(in, line)) {
        ++number;
        if (line.rfind("|", 0) != 0) {
            in_table = false;
            continue;
        }
        const std::vector<std::string> cells = table_cells(line);
        if (cells.size() >= 2 && cells[0] == "You write" && cells[1] == "You get") {
            in_table = checked_table = true;
            continue;
        }
        if (!in_table || line.rfind("|---", 0) == 0)
            continue;
        SCOPED_TRACE("docs/language.md line " + std::to_string(number));
        ASSERT_GE(cells.size(), 2u);
        const std::vector<std::string> source_lines = code_spans(cells[0]);
        const std::vector<std::string> words = code_spans(cells[1]);
        ASSERT_FALSE(source_lines.empty()) << "a row needs its source";
        ASSERT_FALSE(words.empty()) << "a row needs its words";
        std::string source;
        for (const std::string& source_line : source_lines)
            source += source_line + "\n";
        std::string hex;
        for (const std::string& group : words)
            hex += group + " ";
        expect_assembles(ok(source, hex));
        expect_assembles_in_process(ok(source, hex));
        ++rows;
    }
    EXPECT_TRUE(checked_table) << "the language reference lost its table of sources";
    EXPECT_GT(rows, 0) << "the table of sources has no rows";
}
