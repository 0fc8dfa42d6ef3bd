// The extended language: a table of small programs with the words they
// make (or the message they get), run in-process and through the built
// program with --extended; included files; and the base language left as
// it is when the extended language is not asked for.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "driver/driver.h"
#include "harness.h"

namespace {

assembly_result assemble_extended(const std::string& source, assembly_options options = {})
{
    options.extended = true;
    return assemble_program(source, options);
}

std::string hex_of(const std::vector<std::uint16_t>& words)
{
    std::string text;
    char buffer[8];
    for (std::uint16_t w : words) {
        std::snprintf(buffer, sizeof buffer, "%04X ", w);
        text += buffer;
    }
    return text;
}

/// Checks a row in-process and through the program.
void expect_extended(const source_case& row)
{
    const assembly_result in_process = assemble_extended(row.source);
    temp_dir dir;
    write_file(dir.file("prog.s"), row.source);
    const process_result run = run_assemble({"--extended", "prog.s"}, dir.path());
    if (row.expected_hex) {
        EXPECT_EQ(in_process.status, 0) << in_process.message;
        EXPECT_EQ(hex_of(in_process.words), *row.expected_hex);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(read_file(dir.file("prog.hex")).value_or("(none)"), *row.expected_hex);
    } else {
        EXPECT_EQ(in_process.status, 1);
        EXPECT_EQ(in_process.message, row.expected_error);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, row.expected_error);
        EXPECT_FALSE(read_file(dir.file("prog.hex")));
    }
}

const std::vector<source_case> extended_rows = {
    // Literals.
    ok("addi $t0, $t0, 0x1F\n", "4CDF "),
    ok("addi $t0, $t0, 0X1f\n", "4CDF "),
    ok(".word 0b1010\n", "000A "),
    ok(".word 'a'\n.word '\\n'\n.word '\\t'\n.word '\\0'\n.word '\\\\'\n.word '\\''\n", "0061 000A 0009 0000 005C 0027 "),
    ok(".dw -32768\n.dw 32767\n", "8000 7FFF "),
    fails(".word 0x\n", "Line 1: Malformed number '0x'\n"),
    fails(".word 0b2\n", "Line 1: Malformed number '0b2'\n"),
    fails(".word 12ab\n", "Line 1: Malformed number '12ab'\n"),
    fails(".word 'ab'\n", "Line 1: Malformed character ''ab''\n"),
    fails(".dw 0x100000000\n", "Line 1: Number '0x100000000' does not fit in 32 bits\n"),
    // Precedence, as C's: * before +, + before <<, << before &, & before ^, ^ before |.
    ok(".dw 2+3*4\n.dw (2+3)*4\n.dw 1<<2+1\n.dw 6&3^1\n.dw 1|2^3\n.dw -7/2\n.dw -7%2\n.dw ~0\n.dw -8>>1\n",
       "000E 0014 0008 0003 0001 FFFD FFFF FFFF FFFC "),
    ok(".dw 10-2-3\n.dw 100/10/5\n.dw - -3\n.dw ((((1))))\n", "0005 0002 0003 0001 "),
    fails(".dw 1/0\n", "Line 1: Division by zero in '1/0'\n"),
    fails(".dw 5%0\n", "Line 1: Division by zero in '5%0'\n"),
    fails(".dw 1<<32\n", "Line 1: Shift by 32 (shifts are 0 to 31) in '1<<32'\n"),
    fails(".dw 1>>-1\n", "Line 1: Shift by -1 (shifts are 0 to 31) in '1>>-1'\n"),
    fails(".dw (1+2\n", "Line 1: Missing ')' in '(1+2'\n"),
    fails(".dw 1+\n", "Line 1: Expected a value after '1+'\n"),
    fails(".dw \"x\"\n", "Line 1: Expected a value, found '\"'\n"),
    fails(".dw *3\n", "Line 1: Expected a value, found '*'\n"),
    // Constants, and forward references in branches, la and data.
    ok(".equ N, 10\n.equ M, N*2+1\naddi $t0, $zero, M - 20\n.dw M\n", "4C01 0015 "),
    ok(".equ A, B+1\n.equ B, C+1\n.equ C, 5\n.word A\n", "0007 "),
    ok("beq $t0, $zero, done\nnoop\ndone: halt\n", "AC01 0000 E000 "),
    ok("beq $t0, $zero, done+1\nnoop\ndone: halt\nhalt\n", "AC02 0000 E000 E000 "),
    ok("loop: beq $t0, $zero, loop\n", "AC1F "),
    ok("beq $t0, $zero, .+2\nnoop\nhalt\n", "AC01 0000 E000 "),
    ok("la $a0, table+2\ntable: .word 1\n", "5C00 4601 0663 0663 0663 4660 0001 "),
    ok("table: .dw one\n.dw two\none: halt\ntwo: noop\n", "0002 0003 E000 0000 "),
    ok("lw $t0, (N-8)($sp)\nsw $t1, N / 5 ($sp)\n.equ N, 10\n", "6DA2 8FA2 "),
    ok("spop N-9\n.equ N, 10\n", "E001 "),
    ok("addi $t0, $t0, -3\n", "4CDD "),
    fails(".equ N, 10\naddi $t0, $t0, N*4\n", "Line 2: Value 40 from 'N*4' (N = 10) does not fit in five bits\n"),
    fails("beq $t0, $zero, far\n.space 20\nfar: halt\n",
          "Line 1: Branch to 'far' (far = 21) is 20 words away; a branch reaches -15 to 15\n"),
    fails(".word big\n.equ big, 200\n", "Line 1: Value 200 from 'big' (big = 200) does not fit in .word (-128 to 127)\n"),
    fails(".word nowhere+1\n", "1: Unresolved reference to undefined label 'nowhere'.\n"),
    fails(".equ N, 1\n.equ N, 2\n", "Line 2: Constant 'N' is already defined on line 1\n"),
    fails("N: halt\n.equ N, 2\n", "Line 2: 'N' is already a label, defined on line 1\n"),
    fails(".equ N, 2\nN: halt\n", "Line 2: 'N' is already a constant, defined on line 1\n"),
    fails(".equ 9x, 2\n", "Line 1: '9x' is not a name for a constant\n"),
    fails(".equ N\n", "Line 1: .equ takes a name and a value: .equ NAME, value\n"),
    fails("spop 4\n", "Line 1: Control code 4 out of range, must be 0-3, inclusive\n"),
    // Layout: .org forward and back, .fill, .space, and overlaps.
    ok(".org 3\nhalt\n.org 1\nnoop\n", "0000 0000 0000 E000 "),
    ok(".fill 3, 0xBEEF\n.space 2\n.word .\n", "BEEF BEEF BEEF 0000 0000 0005 "),
    ok(".org 2\nhere: .dw here\n", "0000 0000 0002 "),
    fails(".org 4\nhalt\n.org 3\n.dw 1\nnoop\n", "Line 5: Address 0x0004 is written by line 5 and by line 2\n"),
    fails(".fill 3, 0\n.org 1\n.word 1\n", "Line 3: Address 0x0001 is written by line 3 and by line 1\n"),
    fails(".org later\nlater: halt\n",
          "Line 1: The address 'later' must be known where it is written; 'later' is not defined yet\n"),
    fails(".org 70000\n", "Line 1: Address 70000 is outside memory (0 to 65536)\n"),
    fails(".space -1\n", "Line 1: Count -1 is negative\n"),
    fails(".space 65537\n", "Line 1: Program does not fit in memory of 65536 words\n"),
    fails(".fill 1, 70000\n", "Line 1: Value 70000 does not fit in a word (-32768 to 65535)\n"),
    fails(".fill 1\n", "Line 1: .fill takes a count and a value: .fill count, value\n"),
    // Strings.
    ok(".ascii \"hi\\n\"\n.asciz \"A\"\n", "0068 0069 000A 0041 0000 "),
    ok(".asciz \"\"\n", "0000 "),
    fails(".ascii \"open\n", "Line 1: String \"open is not closed with '\"'\n"),
    fails(".ascii \"a\\q\"\n", "Line 1: Unknown escape '\\q' in a string\n"),
    fails(".ascii text\n", "Line 1: .ascii takes a string in double quotes\n"),
    // What the base language refuses stays refused, with its message.
    fails(".wrod 1\n", "Line 1: Unknown data type '.wrod'\n"),
    fails("addi $t0, $t1\n", "Line 1: Malformed instruction or incorrect number of arguments\n"),
    fails("lw $t0, ($sp)\n", "Line 1: Malformed instruction or incorrect number of arguments\n"),
    fails("add $t0, $t1, $x\n", "Line 1: Unrecognized register name '$x'\n"),
    // A name with a ':' or '(' glued after it is one label's name there,
    // which no line defines; a number keeps its value.
    fails("x: beq $t0, $t0, x:\n", "1: Unresolved reference to undefined label 'x:'.\n"),
    fails("x: la $t0, x(\n", "1: Unresolved reference to undefined label 'x('.\n"),
    fails("x: addi $t0, $t0, x:y ; c\n", "1: Unresolved reference to undefined label 'x:y'.\n"),
    ok("addi $t0, $t0, 5:\n", "4CC5 "),
};

} // namespace

TEST(Extended, ProgramsGiveTheirWords)
{
    for (const source_case& row : extended_rows) {
        SCOPED_TRACE(row.source);
        expect_extended(row);
    }
}

TEST(Extended, BaseLanguageIsUnchangedWithoutTheOption)
{
    // What the extended language reads anew, the base language reads as
    // it always did: 0x10 as 0, table+2 as a label's name.
    const assembly_result base = assemble_program("addi $t0, $t0, 0x10\n", {});
    EXPECT_EQ(base.status, 0);
    EXPECT_EQ(hex_of(base.words), "4CC0 ");
    const assembly_result label = assemble_program("beq $t0, $zero, table+2\n", {});
    EXPECT_EQ(label.message, "1: Unresolved reference to undefined label 'table+2'.\n");
    EXPECT_EQ(assemble_program(".equ N, 1\n", {}).message, "Line 1: Unknown data type '.equ'\n");
}

TEST(Extended, IncludedFilesAreFoundAndNamed)
{
    temp_dir dir;
    const std::string lib = dir.file("lib");
    ASSERT_EQ(::mkdir(lib.c_str(), 0755), 0);
    write_file(dir.file("lib/consts.s"), ".equ SIZE, 3\n");
    write_file(dir.file("lib/bad.s"), "halt\n.wrod 1\n");
    write_file(dir.file("side.s"), ".include \"consts.s\"\n.dw SIZE+1\n");
    write_file(dir.file("self.s"), ".include \"self.s\"\n");
    write_file(dir.file("prog.s"), ".include \"side.s\"\n.dw SIZE\n");
    process_result run = run_assemble({"--extended", "-I", "lib", "prog.s", "-o", "-"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "0004 0003 ");

    write_file(dir.file("prog.s"), "noop\n.include \"bad.s\"\n");
    run = run_assemble({"--extended", "-I", "lib", "prog.s"}, dir.path());
    EXPECT_EQ(run.err, "In file included from prog.s:2:\nlib/bad.s: Line 2: Unknown data type '.wrod'\n");

    write_file(dir.file("prog.s"), ".include \"side.s\"\n");
    run = run_assemble({"--extended", "prog.s"}, dir.path());
    EXPECT_EQ(run.err, "In file included from prog.s:1:\nside.s: Line 1: Included file 'consts.s' not found; "
                       "looked for 'consts.s'\n");

    write_file(dir.file("prog.s"), ".include \"none.s\"\n");
    run = run_assemble({"--extended", "-I", "lib", "-I", "other/", "prog.s"}, dir.path());
    EXPECT_EQ(run.err, "Line 1: Included file 'none.s' not found; looked for 'none.s', 'lib/none.s', 'other/none.s'\n");

    write_file(dir.file("prog.s"), ".include \"self.s\"\n");
    run = run_assemble({"--extended", "prog.s"}, dir.path());
    EXPECT_EQ(run.err, "In file included from prog.s:1:\nself.s: Line 1: File 'self.s' includes itself\n");

    write_file(dir.file("prog.s"), ".include \"lib\"\n.include \"/dev/zero\"\n");
    run = run_assemble({"--extended", "prog.s"}, dir.path());
    EXPECT_EQ(run.err, "Line 1: Included file 'lib' is not a regular file\n");
    write_file(dir.file("prog.s"), ".include \"/dev/zero\"\n");
    run = run_assemble({"--extended", "prog.s"}, dir.path());
    EXPECT_EQ(run.err, "Line 1: Included file '/dev/zero' is not a regular file\n");
    ASSERT_EQ(::mkfifo(dir.file("fifo.s").c_str(), 0644), 0);
    write_file(dir.file("prog.s"), ".include \"fifo.s\"\n");
    run = run_assemble({"--extended", "prog.s"}, dir.path());
    EXPECT_EQ(run.err, "Line 1: Included file 'fifo.s' is not a regular file\n");

    // A control byte in a file's name is shown as an escape, so that the
    // message keeps to its lines.
    write_file(dir.file("prog.s"), ".include \"a\\nb\\t\\0\"\n");
    run = run_assemble({"--extended", "prog.s"}, dir.path());
    EXPECT_EQ(run.err, "Line 1: Included file 'a\\nb\\t\\x00' not found; looked for 'a\\nb\\t\\x00'\n");
    write_file(dir.file("two\nlines.s"), "halt\n.wrod 1\n");
    write_file(dir.file("prog.s"), ".include \"two\\nlines.s\"\n");
    run = run_assemble({"--extended", "prog.s"}, dir.path());
    EXPECT_EQ(run.err, "In file included from prog.s:1:\ntwo\\nlines.s: Line 2: Unknown data type '.wrod'\n");

    // A chain deeper than 32 stops with its own message.
    for (int i = 0; i < 40; ++i)
        write_file(dir.file("deep" + std::to_string(i) + ".s"), ".include \"deep" + std::to_string(i + 1) + ".s\"\n");
    write_file(dir.file("prog.s"), ".include \"deep0.s\"\n");
    run = run_assemble({"--extended", "prog.s"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("deep31.s: Line 1: Includes are nested more than 32 deep\n"), std::string::npos) << run.err;
}

TEST(Extended, ListingAndSymbolMapShowConstantsAndIncludedLines)
{
    temp_dir dir;
    write_file(dir.file("inc.s"), ".equ K, -2\nhalt\n");
    write_file(dir.file("prog.s"), ".equ N, 0x1234\n.include \"inc.s\"\nstart: .org 5\n.dw N\n");
    const process_result run = run_assemble({"--extended", "prog.s", "-l", "-"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Language: extended\n\n"
                       "   1  0000                  .equ N, 0x1234\n"
                       "   2  0000                  .include \"inc.s\"\n"
                       "      0000                  inc.s:1: .equ K, -2\n"
                       "      0000  E000            inc.s:2: halt\n"
                       "   3  0001                  start: .org 5\n"
                       "   4  0005  1234            .dw N\n"
                       "\nSymbols:\n"
                       "0001 start\n"
                       "1234 N (constant)\n"
                       "-0002 K (constant)\n");
}

TEST(Extended, VersionSaysTheLevel)
{
    temp_dir dir;
    EXPECT_EQ(run_assemble({"--version", "--extended"}, dir.path()).out, "assemble 1.0\nlanguage: extended\n");
    EXPECT_EQ(run_assemble({"--version", "-W"}, dir.path()).out, "assemble 1.0\nlanguage: base\n");
}

TEST(Extended, HostileExpressionsEndInOrder)
{
    // 100,000 parentheses deep: read with stacks of their own, no recursion.
    const std::string deep = ".dw " + std::string(100000, '(') + "7" + std::string(100000, ')') + "\n";
    EXPECT_EQ(hex_of(assemble_extended(deep).words), "0007 ");
    EXPECT_EQ(assemble_extended(".dw " + std::string(100000, '(') + "7\n").status, 1);
    EXPECT_EQ(assemble_extended(".dw " + std::string(100000, '-') + "7\n").words.size(), 1u);
    // A megabyte of expression.
    std::string sum = ".equ S, 0";
    std::size_t ones = 0;
    for (; sum.size() < (1u << 20); ++ones)
        sum += "+1";
    const assembly_result big = assemble_extended(sum + "\n.dw S >> 5\n");
    ASSERT_EQ(big.status, 0) << big.message;
    ASSERT_EQ(big.words.size(), 1u);
    EXPECT_EQ(big.words[0], ones >> 5);
}

TEST(Extended, LongChainsOfConstantsComplete)
{
    // 10,000 constants each defined by the last, in order and in reverse
    // (each then waits for the next line's): the waiting ones are completed
    // by a loop, not by recursion.
    std::string forward = ".equ C0, 1\n", backward;
    for (int i = 1; i < 10000; ++i)
        forward += ".equ C" + std::to_string(i) + ", C" + std::to_string(i - 1) + "+1\n";
    for (int i = 9999; i >= 1; --i)
        backward += ".equ C" + std::to_string(i) + ", C" + std::to_string(i - 1) + "+1\n";
    backward += ".equ C0, 1\n";
    for (const std::string& program : {forward, backward}) {
        const assembly_result result = assemble_extended(".dw C9999\n" + program);
        ASSERT_EQ(result.status, 0) << result.message;
        EXPECT_EQ(hex_of(result.words), "2710 ");
    }
    // A chain that never ends in a value names its first missing symbol.
    EXPECT_EQ(assemble_extended(".equ A, B\n.equ B, A\n").message,
              "1: Unresolved reference to undefined label 'B'.\n");
}

TEST(Extended, ExampleAssemblesToItsCheckedInImage)
{
    // The bundled program: a jump table, constants, strings and a file
    // included from the -I folder.
    const std::string folder = std::string(SOURCE_ROOT) + "/examples/extended";
    temp_dir dir;
    const process_result run = run_assemble(
        {"--extended", "-I", folder + "/include", folder + "/jump_table.s", "-o", "-"}, dir.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, read_file(folder + "/expected/jump_table.hex").value_or("(none)"));
}

TEST(Extended, MessagesShowALongExpressionInBrief)
{
    // A hostile line gets a message of a line's length, not of its own.
    std::string sum = ".dw 0";
    for (int i = 0; i < 50000; ++i)
        sum += "+1";
    EXPECT_EQ(assemble_extended(sum + "\n").message,
              "Line 1: Value 50000 from '0+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1...' does not fit in "
              ".dw (-32768 to 32767)\n");
}
