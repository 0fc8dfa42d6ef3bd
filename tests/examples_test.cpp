// The bundled example programs and every example of the language
// reference assemble to exactly what is written down for them, so neither
// can drift from the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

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

TEST(Examples, LanguageReferenceExamplesHold)
{
    std::optional<std::string> doc = read_file(root + "/docs/language.md");
    ASSERT_TRUE(doc.has_value());
    const std::vector<fenced_block> blocks = fenced_blocks(*doc);
    int examples = 0;
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        if (blocks[i].kind != "asm")
            continue;
        SCOPED_TRACE("docs/language.md line " + std::to_string(blocks[i].line));
        ASSERT_LT(i + 1, blocks.size()) << "an asm example needs a hex or error block after it";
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
        } else {
            ADD_FAILURE() << "an asm example needs a hex or error block after it";
        }
        ++examples;
    }
    EXPECT_GE(examples, 20) << "the language reference lost its examples";
}
