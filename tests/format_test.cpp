// The layout: each rule on a small source, lines the layout must leave
// alone, and, over the examples, the fuzzers' seeds and mutations of them,
// that the laid-out source is the same program (image, listing words,
// symbol map and warnings), that laying it out again changes nothing, and
// that every comment's text survives. Then the assemble-format program.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "common/source_events.h"
#include "common/text.h"
#include "driver/driver.h"
#include "format/format.h"
#include "harness.h"
#include "layout_property.h"

namespace {

const std::string root = SOURCE_ROOT;

struct layout_case {
    const char* what;
    std::string source;
    std::string expected;
};

TEST(Format, LaysOutEachRule)
{
    const std::vector<layout_case> rows = {
        {"a statement at column 9, names in lower case, operands after one blank",
         "ADD $T0,$t1 ,  $T2\n", "        add $t0, $t1, $t2\n"},
        {"a label alone at column 1", "   loop:\n", "loop:\n"},
        {"a label before a statement", "loop: BEQ $t0,$t1,Loop\n", "loop:   beq $t0, $t1, Loop\n"},
        {"a statement right after the ':'", "x:halt\n", "x:      halt\n"},
        {"a label too long for the statement column", "a_long_label: noop\n", "a_long_label: noop\n"},
        {"an offset and its base register", "lw $t0,  4 ( $SP )\n", "        lw $t0, 4($sp)\n"},
        {"numbers and label names as written", "addi $t0,$t0,+07\nsw $t0, X($zero)\nX: .DW -0\n",
         "        addi $t0, $t0, +07\n        sw $t0, X($zero)\nX:      .dw -0\n"},
        {"a comment after a statement at column 33", "spop 1 ;  stop   \n",
         "        spop 1                  ;  stop\n"},
        {"a comment after a long statement one blank after it",
         "la $t0, a_label_with_a_long_name ! far\na_label_with_a_long_name:\n",
         "        la $t0, a_label_with_a_long_name ! far\na_label_with_a_long_name:\n"},
        {"a comment glued to a statement", "add $t0,$t1,$t2;c\n", "        add $t0, $t1, $t2       ;c\n"},
        {"a comment after a label", "x:# note\n", "x:                              # note\n"},
        {"a directive's empty value before its comment", ".word ;zero\n", "        .word                   ;zero\n"},
        {"a comment line at column 1 stays there", "; top\n  halt\n", "; top\n        halt\n"},
        {"an indented comment line goes where the statement after it starts",
         "  ; why\n\t\thalt\n", "        ; why\n        halt\n"},
        {"an indented comment line before a label goes to column 1", "\t; entry\n\n  ! more\nmain: halt\n",
         "; entry\n\n! more\nmain:   halt\n"},
        {"at most one blank line in a row, none at either end", "\n\nhalt\n \n\t\n\nhalt\n\n\n",
         "        halt\n\n        halt\n"},
        {"the last line gets its line end", "halt", "        halt\n"},
        {"a CRLF file stays CRLF", "x: HALT  \r\n\r\n\r\n; c\r\nnoop", "x:      halt\r\n\r\n; c\r\n        noop\r\n"},
        {"the first line that is not blank tells the line end, though it is kept",
         std::string("\r\n x\0y\nhalt\r\n", 13), std::string(" x\0y\n        halt\n", 18)},
        {"the columns count characters, not bytes", "café: halt ; ünï\n", "café:   halt                    ; ünï\n"},
        {"nothing but blank lines", "\n \n", ""},
        {"an empty source", "", ""},
    };
    for (const layout_case& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(format_source(row.source), row.expected);
        EXPECT_EQ(format_source(row.expected), row.expected) << "not idempotent";
    }
}

TEST(Format, LeavesLinesItCannotPlaceOrThatDoNotAssemble)
{
    // Each source's lines are kept byte for byte: the formatter never
    // guesses at a broken line, drops text the assembler ignores, or
    // moves white space that changes what a line is.
    const std::vector<layout_case> rows = {
        {"an unknown mnemonic", "  nop   $t0\n", "  nop   $t0\n"},
        {"a label without its ':'", "loop  beq $t0, $t0, loop\n", "loop  beq $t0, $t0, loop\n"},
        {"a tab before a comma, which stays in the operand", "add $t0\t, $t1, $t2 \n", "add $t0\t, $t1, $t2 \n"},
        {"a missing operand", " add $t0,,$t2\n", " add $t0,,$t2\n"},
        {"text after the last operand", "noop $t0 garbage\nadd $t0,$t1,$t2 extra\n",
         "noop $t0 garbage\nadd $t0,$t1,$t2 extra\n"},
        {"text an operand's first space cut off", "add $t0 x,$t1,$t2\n", "add $t0 x,$t1,$t2\n"},
        {"a NUL byte ending a line's text", std::string("halt\0 junk\n", 11), std::string("halt\0 junk\n", 11)},
    };
    for (const layout_case& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(format_source(row.source), row.expected);
    }
    // Lines around a broken one are still laid out, in the state it left.
    EXPECT_EQ(format_source("x:   ad $t0\n  halt\nx: noop\n"), "x:   ad $t0\n        halt\nx:      noop\n");
    // 65,536 words fill memory: the line after them fails and is kept.
    std::string full;
    for (int i = 0; i < 65536; ++i)
        full += "        .dw 1\n";
    EXPECT_EQ(format_source(full + " halt ;x\n"), full + " halt ;x\n");
}

TEST(Format, KeepsEachLineWhoseLayoutWouldBeAnotherProgram)
{
    // A layout gone wrong, made by the test: $t1 read as $t2, a label
    // defined under another name, a word of another value. Each such line is kept as
    // it was, each other line laid out, whether the lines that differ are
    // few (put back one at a time) or many (put back together).
    layout_hook = [](std::string& line) {
        for (const auto& [from, to] : {std::pair{"$t1", "$t2"}, std::pair{"x:", "y:"}, std::pair{"noop", ".dw 1"}})
            if (const std::size_t at = line.find(from); at != std::string::npos)
                line.replace(at, std::string_view(from).size(), to);
    };
    const std::string source = "x: add $t0,$t1,$t2\nX:  add $t0,$t0,$t0\n NOOP\nbeq $t0,$t0,x\n  Halt ;c\n";
    EXPECT_EQ(format_source(source),
              "x: add $t0,$t1,$t2\nX:      add $t0, $t0, $t0\n NOOP\n        beq $t0, $t0, x\n"
              "        halt                    ;c\n");
    std::string many;
    std::string many_laid_out;
    for (int i = 0; i < 40; ++i) {
        many += "add $t1,$t1,$t1\nADD $t0,$t0,$t0\n";
        many_laid_out += "add $t1,$t1,$t1\n        add $t0, $t0, $t0\n";
    }
    EXPECT_EQ(format_source(many), many_laid_out);
    layout_hook = nullptr;
}

/// The fuzzers' seed corpus, as fuzz/make_seeds.py writes it (the examples
/// among them), each with its name.
std::vector<std::pair<std::string, std::string>> seed_corpus()
{
    temp_dir dir;
    const process_result made = run_process("/usr/bin/env", {"python3", root + "/fuzz/make_seeds.py", dir.path()}, dir.path());
    EXPECT_EQ(made.status, 0) << made.err;
    std::vector<std::pair<std::string, std::string>> seeds;
    for (const std::string& name : folder_entries(dir.path()))
        seeds.emplace_back(name, read_file(dir.file(name)).value_or(""));
    return seeds;
}

/// `source` with one to three small changes: bytes deleted, a piece of
/// the language put in, or a line copied elsewhere.
std::string mutation_of(std::string source, std::mt19937& random)
{
    static const std::vector<std::string> pieces = {",", " ", "\t", "$", "(", ")", ":", ";", "\n", "\r\n", "-",
                                                    "9", "31", "$t0", "X", "nop", "la", "beq", ".dw", "x:", "  ; c"};
    const int changes = 1 + static_cast<int>(random() % 3);
    for (int i = 0; i < changes; ++i) {
        const std::size_t at = source.empty() ? 0 : random() % (source.size() + 1);
        const unsigned choice = random() % 10;
        if (choice < 4 && !source.empty())
            source.erase(at, 1 + random() % 4);
        else if (choice < 8)
            source.insert(at, pieces[random() % pieces.size()]);
        else {
            const std::size_t from = source.empty() ? 0 : random() % source.size();
            const std::size_t line_start = source.rfind('\n', from) == std::string::npos ? 0 : source.rfind('\n', from) + 1;
            const std::size_t line_end = source.find('\n', from);
            const std::string line = source.substr(line_start, (line_end == std::string::npos ? source.size() : line_end + 1) - line_start);
            source.insert(at, line);
        }
    }
    return source;
}

TEST(Format, KeepsTheProgramOverTheSeedsAndTheirMutations)
{
    const auto seeds = seed_corpus();
    ASSERT_GT(seeds.size(), 100u) << "the seed corpus is missing";
    std::size_t changed = 0;
    for (const auto& [name, source] : seeds) {
        SCOPED_TRACE(name);
        EXPECT_EQ(layout_complaint(source), "") << source.substr(0, 300);
        changed += format_source(source) != source;
    }
    EXPECT_GT(changed, seeds.size() / 2) << "the layout changed too few seeds to have been tried";
    std::mt19937 random(27);
    for (int i = 0; i < 1500; ++i) {
        const auto& [name, source] = seeds[random() % seeds.size()];
        const std::string mutated = mutation_of(source, random);
        SCOPED_TRACE("mutation " + std::to_string(i) + " of " + name);
        EXPECT_EQ(layout_complaint(mutated), "") << mutated.substr(0, 300);
    }
}

TEST(Format, ChangesOnlyTheLinesThatChange)
{
    const std::string source = "; top\nloop:  halt\n\n\n  noop\nhalt";
    const std::vector<line_change> changes = layout_changes(source);
    ASSERT_EQ(changes.size(), 4u);
    EXPECT_EQ(changes[0].line, 1u);
    EXPECT_EQ(changes[0].text, "loop:   halt\n");
    EXPECT_EQ(changes[1].line, 3u); // the second blank line goes
    EXPECT_EQ(changes[1].text, "");
    EXPECT_EQ(changes[2].line, 4u);
    EXPECT_EQ(changes[2].text, "        noop\n");
    EXPECT_EQ(changes[3].line, 5u);
    EXPECT_EQ(changes[3].text, "        halt\n");
    EXPECT_EQ(apply_changes(source, changes), "; top\nloop:   halt\n\n        noop\n        halt\n");
    EXPECT_TRUE(layout_changes(apply_changes(source, changes)).empty());
}

} // namespace

namespace {

process_result run_format(const std::vector<std::string>& args, const std::string& cwd)
{
    return run_process(ASSEMBLE_FORMAT_BINARY, args, cwd);
}

const std::string messy = "LOOP:ADD $t0,$t1,$t2 ; sum\n  beq $t0,$t0,LOOP\n";
const std::string laid_out = "LOOP:   add $t0, $t1, $t2       ; sum\n        beq $t0, $t0, LOOP\n";

} // namespace

TEST(FormatProgram, WritesToStandardOutputInPlaceOrOnlyChecks)
{
    temp_dir dir;
    write_file(dir.file("a.s"), messy);
    write_file(dir.file("b.s"), laid_out);

    process_result out = run_format({"a.s", "b.s"}, dir.path());
    EXPECT_EQ(out.status, 0);
    EXPECT_EQ(out.out, laid_out + laid_out);
    EXPECT_EQ(out.err, "");
    EXPECT_EQ(read_file(dir.file("a.s")), messy) << "standard output leaves the file alone";

    process_result check = run_format({"--check", "a.s", "b.s"}, dir.path());
    EXPECT_EQ(check.status, 1);
    EXPECT_EQ(check.out, "a.s\n");
    EXPECT_EQ(run_format({"--check", "b.s"}, dir.path()).status, 0);

    process_result in_place = run_format({"-i", "a.s", "b.s"}, dir.path());
    EXPECT_EQ(in_place.status, 0);
    EXPECT_EQ(in_place.out, "");
    EXPECT_EQ(read_file(dir.file("a.s")), laid_out);
    EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"a.s", "b.s"})) << "no file left beside them";
    EXPECT_EQ(run_format({"--check", "a.s"}, dir.path()).status, 0);

    // Standard input when no file is named, or "-".
    write_file(dir.file("c.s"), messy);
    for (const std::string command : {"exec \"$0\" < c.s", "exec \"$0\" - < c.s", "exec \"$0\" --check < c.s"}) {
        SCOPED_TRACE(command);
        process_result piped = run_process("/bin/sh", {"-c", command, ASSEMBLE_FORMAT_BINARY}, dir.path());
        const bool checking = command.find("--check") != std::string::npos;
        EXPECT_EQ(piped.status, checking ? 1 : 0);
        EXPECT_EQ(piped.out, checking ? "<standard input>\n" : laid_out);
    }
}

TEST(FormatProgram, RefusesWhatItCannotDo)
{
    temp_dir dir;
    write_file(dir.file("a.s"), messy);
    struct refusal {
        std::vector<std::string> args;
        std::string first_line;
    };
    for (const refusal& row : std::vector<refusal>{
             {{"-x", "a.s"}, "Unknown option '-x'"},
             {{"-i"}, "Option -i needs a file name"},
             {{"-i", "--check", "a.s"}, "Options -i and --check cannot be given together"},
             {{"-i", "-"}, "Option -i cannot write standard input back"},
             {{"missing.s", "a.s"}, "File missing.s not found or could not be opened."},
         }) {
        SCOPED_TRACE(row.args[0]);
        process_result run = run_format(row.args, dir.path());
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.err.substr(0, run.err.find('\n')), row.first_line);
    }
    // The files that could be read are still laid out.
    EXPECT_EQ(run_format({"missing.s", "a.s"}, dir.path()).out, laid_out);
    EXPECT_EQ(read_file(dir.file("a.s")), messy);
    process_result help = run_format({"--help"}, dir.path());
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: assemble-format", 0), 0u);
}
