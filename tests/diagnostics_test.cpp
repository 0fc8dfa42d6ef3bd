// Diagnostics: the gnu and json renderers, the nearest-name search, the
// new options, and whole runs with every error, their places and notes.
#include <gtest/gtest.h>

#include <regex>
#include <set>

#include "diagnose/diagnostics.h"
#include "diagnose/suggestions.h"
#include "driver/driver.h"
#include "harness.h"

namespace {

diagnostic error_at(std::string line_text, std::int64_t line, std::int64_t column, std::int64_t end_column)
{
    diagnostic d;
    d.file = "prog.s";
    d.line = line;
    d.column = column;
    d.end_column = end_column;
    d.kind = diagnostic_kind::register_name;
    d.message = "Unrecognized register name '$t5'";
    d.source_line = std::move(line_text);
    d.has_source_line = true;
    return d;
}

} // namespace

TEST(GnuRenderer, MarksTheTokenUnderTabsAndLineEnds)
{
    struct row {
        std::string line;
        std::int64_t number, column, end_column;
        std::string expected;
    };
    const std::vector<row> rows = {
        {"add $t0, $t1, $t5\n", 7, 15, 18,
         "prog.s:7:15: error: Unrecognized register name '$t5'\n"
         "    7 | add $t0, $t1, $t5\n"
         "      |               ^~~\n"},
        // A tab before the token: the caret stands under it once expanded.
        {"x:\tadd\t$t0,\t$t1,\t$t5\r\n", 12, 18, 21,
         "prog.s:12:18: error: Unrecognized register name '$t5'\n"
         "   12 | x:      add     $t0,    $t1,    $t5\n"
         "      |                                 ^~~\n"},
        // A tab inside the marked text widens the mark with it.
        {"loop\t:", 3, 5, 6,
         "prog.s:3:5: error: Unrecognized register name '$t5'\n"
         "    3 | loop    :\n"
         "      |     ^~~~\n"},
        // Line numbers wider than the margin widen it.
        {"halt", 1234567, 1, 5,
         "prog.s:1234567:1: error: Unrecognized register name '$t5'\n"
         "1234567 | halt\n"
         "        | ^~~~\n"},
        // A mark past the end of the text (a missing operand).
        {"add $t0, $t1", 2, 13, 14,
         "prog.s:2:13: error: Unrecognized register name '$t5'\n"
         "    2 | add $t0, $t1\n"
         "      |             ^\n"},
        // The caret counts cells: é one, 日本 and 😀 two each, a tab after
        // them to the next multiple of eight cells; columns stay bytes.
        {"caf\u00e9: $t5", 1, 8, 11,
         "prog.s:1:8: error: Unrecognized register name '$t5'\n"
         "    1 | caf\u00e9: $t5\n"
         "      |       ^~~\n"},
        {"\u65e5\u672c:\t$t5", 1, 9, 12,
         "prog.s:1:9: error: Unrecognized register name '$t5'\n"
         "    1 | \u65e5\u672c:   $t5\n"
         "      |         ^~~\n"},
        {"\U0001F600 $t5", 1, 6, 9,
         "prog.s:1:6: error: Unrecognized register name '$t5'\n"
         "    1 | \U0001F600 $t5\n"
         "      |    ^~~\n"},
        // No column: the line is echoed with no caret.
        {"halt", 4, 0, 0,
         "prog.s:4: error: Unrecognized register name '$t5'\n"
         "    4 | halt\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.line);
        EXPECT_EQ(render_gnu(error_at(r.line, r.number, r.column, r.end_column), false), r.expected);
    }
}

TEST(GnuRenderer, WritesNotesAtTheirPlaceAndFileErrorsWithoutALine)
{
    diagnostic d = error_at("beq $t0, $t0, lopo", 6, 15, 19);
    d.notes = {{0, 0, "did you mean 'loop'?"}, {2, 1, "'loop' is defined here"}};
    EXPECT_EQ(render_gnu(d, false), "prog.s:6:15: error: Unrecognized register name '$t5'\n"
                                    "    6 | beq $t0, $t0, lopo\n"
                                    "      |               ^~~~\n"
                                    "prog.s:6:15: note: did you mean 'loop'?\n"
                                    "prog.s:2:1: note: 'loop' is defined here\n");
    diagnostic file_error;
    file_error.file = "gone.s";
    file_error.message = "File gone.s not found or could not be opened.";
    EXPECT_EQ(render_gnu(file_error, false), "gone.s: error: File gone.s not found or could not be opened.\n");
}

TEST(GnuRenderer, ColoursAsCompilersDo)
{
    diagnostic d = error_at("add $t0, $t1, $t5", 7, 15, 18);
    d.notes = {{0, 0, "did you mean '$t0'?"}};
    EXPECT_EQ(render_gnu(d, true),
              "\33[01m\33[Kprog.s:7:15:\33[m\33[K \33[01;31m\33[Kerror: \33[m\33[KUnrecognized register name '$t5'\n"
              "    7 | add $t0, $t1, \33[01;31m\33[K$t5\33[m\33[K\n"
              "      |               \33[01;31m\33[K^~~\33[m\33[K\n"
              "\33[01m\33[Kprog.s:7:15:\33[m\33[K \33[01;36m\33[Knote: \33[m\33[Kdid you mean '$t0'?\n");
    d.severity = diagnostic_severity::warning;
    d.notes.clear();
    EXPECT_NE(render_gnu(d, true).find("\33[01;35m\33[Kwarning: \33[m\33[K"), std::string::npos);
}

TEST(ColorChoice, FollowsTheOptionTheTerminalAndNoColor)
{
    EXPECT_TRUE(use_color(color_mode::always, false, "1"));
    EXPECT_FALSE(use_color(color_mode::never, true, nullptr));
    EXPECT_TRUE(use_color(color_mode::automatic, true, nullptr));
    EXPECT_FALSE(use_color(color_mode::automatic, false, nullptr));
    EXPECT_FALSE(use_color(color_mode::automatic, true, "1"));
    EXPECT_TRUE(use_color(color_mode::automatic, true, ""));
}

TEST(JsonRenderer, EscapesEveryByteIntoValidJson)
{
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"plain", "plain"},
        {"say \"hi\" \\ there", "say \\\"hi\\\" \\\\ there"},
        {"tab\tcr\rlf\n", "tab\\tcr\\rlf\\n"},
        {std::string("nul\0bel\x07" "del\x7f", 12), "nul\\u0000bel\\u0007del\\u007f"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        // Bytes that are no UTF-8: a lone continuation, a cut sequence, an
        // overlong form and a surrogate.
        {"a\x80z", "a\\ufffdz"},
        {"\xe2\x82", "\\ufffd\\ufffd"},
        {"\xc0\xaf", "\\ufffd\\ufffd"},
        {"\xed\xa0\x80", "\\ufffd\\ufffd\\ufffd"},
    };
    for (const auto& [text, expected] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(json_escape(text), expected);
    }
}

TEST(JsonRenderer, WritesOneArrayWithEveryField)
{
    EXPECT_EQ(render_json({}), "[]\n");
    diagnostic d = error_at("add $t0, $t1, $t5", 7, 15, 18);
    d.notes = {{0, 0, "did you mean '$t0'?"}};
    d.fixes = {{15, 18, "$t\"0", "Replace with '$t0'"}};
    diagnostic w = error_at("x", 8, 1, 2);
    w.severity = diagnostic_severity::warning;
    w.kind = diagnostic_kind::ignored_text;
    w.message = "text 'x' after the last operand is ignored";
    EXPECT_EQ(render_json({d, w}),
              "[\n"
              "  {\"file\": \"prog.s\", \"line\": 7, \"column\": 15, \"end_column\": 18, \"severity\": \"error\", "
              "\"code\": \"register-name\", \"message\": \"Unrecognized register name '$t5'\", \"notes\": "
              "[{\"line\": 7, \"column\": 15, \"message\": \"did you mean '$t0'?\"}], \"fixes\": [{\"column\": 15, "
              "\"end_column\": 18, \"replacement\": \"$t\\\"0\", \"title\": \"Replace with '$t0'\"}]},\n"
              "  {\"file\": \"prog.s\", \"line\": 8, \"column\": 1, \"end_column\": 2, \"severity\": \"warning\", "
              "\"code\": \"ignored-text\", \"message\": \"text 'x' after the last operand is ignored\", \"notes\": [], \"fixes\": []}\n"
              "]\n");
}

TEST(NearestNames, FindsTheClosestWithinTwoEditsOrACaseDifference)
{
    const std::vector<std::string_view> registers = {"$zero", "$at", "$t0", "$t1", "$t2", "$s0"};
    const std::vector<std::string_view> words = {"noop", "halt", "add", "addi", "jalr", "la", ".word", ".dw"};
    const std::vector<std::string_view> labels = {"loop", "Loop_end", "done", "LOOP"};
    struct row {
        std::string_view word;
        const std::vector<std::string_view>* candidates;
        bool ignore_case;
        std::size_t max_distance;
        std::vector<std::string_view> expected;
    };
    const std::vector<row> rows = {
        {"$t5", &registers, true, 1, {"$t0", "$t1", "$t2"}},
        {"$zer", &registers, true, 1, {"$zero"}},
        {"$T9", &registers, true, 1, {"$t0", "$t1", "$t2"}},
        {"$xyz", &registers, true, 1, {}},
        {"nop", &words, true, 2, {"noop"}},
        {"jal", &words, true, 2, {"jalr"}},
        {"mov", &words, true, 2, {}},
        {"ADDD", &words, true, 2, {"add", "addi"}},
        {".long", &words, true, 2, {}},
        {"lopo", &labels, false, 2, {"loop"}},
        // A difference only in letter case is nearest of all.
        {"Loop", &labels, false, 2, {"loop", "LOOP"}},
        {"done", &labels, false, 2, {}},
        {"loop_End", &labels, false, 2, {"Loop_end"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.word));
        EXPECT_EQ(nearest_names(r.word, *r.candidates, r.ignore_case, r.max_distance), r.expected);
    }
    EXPECT_EQ(quoted_alternatives({"$t0", "$t1", "$t2"}), "'$t0', '$t1' or '$t2'");
    EXPECT_EQ(quoted_alternatives({"noop"}), "'noop'");
}

namespace {

struct run_case {
    std::string name;
    std::vector<std::string> options; // before "prog.s"
    std::string source;
    int status;
    std::string err;
    std::string source_name = "prog.s";
};

void expect_runs(const std::vector<run_case>& rows)
{
    for (const run_case& row : rows) {
        SCOPED_TRACE(row.name);
        temp_dir dir;
        write_file(dir.file(row.source_name), row.source);
        write_file(dir.file("prog.hex"), "old");
        std::vector<std::string> args = row.options;
        args.push_back(row.source_name);
        process_result run = run_assemble(args, dir.path());
        EXPECT_EQ(run.status, row.status);
        EXPECT_EQ(run.err, row.err);
        EXPECT_EQ(run.out, "");
        if (row.status != 0) {
            EXPECT_EQ(read_file(dir.file("prog.hex")), "old") << "a failed run keeps the old output";
        }
    }
}

const std::vector<std::string> gnu = {"--error-format=gnu", "--color=never"};

std::vector<std::string> gnu_with(std::vector<std::string> more)
{
    more.insert(more.begin(), gnu.begin(), gnu.end());
    return more;
}

/// `line` (a line feed included) `times` times.
std::string repeat(const std::string& line, int times)
{
    std::string out;
    for (int i = 0; i < times; ++i)
        out += line;
    return out;
}

const std::string registers_note = "note: the registers are $zero $at $v0 $a0-$a2 $t0-$t2 $s0-$s2 $k0 $sp $pr $ra\n";

} // namespace

TEST(GnuFormat, PlacesEachKindOfErrorWithItsNotes)
{
    const std::vector<run_case> rows = {
        {"register name", gnu, "\tadd $t0, $t1, $t5\n", 1,
         "prog.s:1:16: error: unknown register '$t5'\n"
         "    1 |         add $t0, $t1, $t5\n"
         "      |                       ^~~\n"
         "prog.s:1:16: note: did you mean '$t0', '$t1' or '$t2'?\n"
         "prog.s:1:16: " + registers_note},
        {"register with nothing near", gnu, "jalr $ra, $xyz\n", 1,
         "prog.s:1:11: error: unknown register '$xyz'\n"
         "    1 | jalr $ra, $xyz\n"
         "      |           ^~~~\n"
         "prog.s:1:11: " + registers_note},
        {"stray comma", gnu, "add $t0, $t1, $t2,\n", 1,
         "prog.s:1:18: error: stray ',' after '$t2'\n"
         "    1 | add $t0, $t1, $t2,\n"
         "      |                  ^\n"},
        {"one operand too many", gnu, "jalr $ra, $t0, 0\n", 1,
         "prog.s:1:16: error: one operand too many for jalr\n"
         "    1 | jalr $ra, $t0, 0\n"
         "      |                ^\n"
         "prog.s:1:16: note: jalr takes two registers: jalr rA, rB; found 3 operands\n"},
        {"two operands too many", gnu, "add $t0, $t1, $t2, $t3, $t4\n", 1,
         "prog.s:1:20: error: 2 operands too many for add\n"
         "    1 | add $t0, $t1, $t2, $t3, $t4\n"
         "      |                    ^~~~~~~~\n"
         "prog.s:1:20: note: add takes three registers: add rA, rB, rC; found 5 operands\n"},
        {"missing comma", gnu, "add $t0 $t1, $t2\n", 1,
         "prog.s:1:8: error: missing ',' between '$t0' and '$t1'\n"
         "    1 | add $t0 $t1, $t2\n"
         "      |        ^\n"
         "prog.s:1:8: note: add takes three registers: add rA, rB, rC\n"},
        {"missing operand", gnu, "lw $t0, 4\n", 1,
         "prog.s:1:10: error: missing base register after '4'\n"
         "    1 | lw $t0, 4\n"
         "      |          ^\n"
         "prog.s:1:10: note: lw takes a register and an address: lw rA, value(rB)\n"},
        {"directive without its value", gnu, ".dw\n", 1,
         "prog.s:1:4: error: missing value after '.dw'\n"
         "    1 | .dw\n"
         "      |    ^\n"
         "prog.s:1:4: note: .dw takes one value: .dw value\n"},
        {"unknown mnemonic near one", gnu, "nop\n", 1,
         "prog.s:1:1: error: unknown instruction 'nop'\n"
         "    1 | nop\n"
         "      | ^~~\n"
         "prog.s:1:1: note: did you mean 'noop'?\n"},
        {"unknown mnemonic near none, after a label: no list", gnu, "start: mov $t0, $t1\n", 1,
         "prog.s:1:8: error: unknown instruction 'mov'\n"
         "    1 | start: mov $t0, $t1\n"
         "      |        ^~~\n"},
        {"immediate", gnu, "addi $t0, $t0, 32\n", 1,
         "prog.s:1:16: error: immediate value 32 out of range, 5 bits allowed\n"
         "    1 | addi $t0, $t0, 32\n"
         "      |                ^~\n"
         "prog.s:1:16: note: the low field holds 5 bits: a value of at most 31 (negative values keep their low five "
         "bits)\n"},
        {"data value", gnu, ".byte 255\n", 1,
         "prog.s:1:7: error: data value 255 out of range for .byte\n"
         "    1 | .byte 255\n"
         "      |       ^~~\n"
         "prog.s:1:7: note: .word and .byte take -128..127, .dw takes -32768..32767; this value is 255\n"},
        {"data value beyond 32 bits", gnu, ".dw 99999999999\n", 1,
         "prog.s:1:5: error: data value 99999999999 out of range for .dw\n"
         "    1 | .dw 99999999999\n"
         "      |     ^~~~~~~~~~~\n"
         "prog.s:1:5: note: .word and .byte take -128..127, .dw takes -32768..32767; this value is 99999999999\n"},
        {"unknown directive", gnu, ".wrod 3\n", 1,
         "prog.s:1:1: error: unknown directive '.wrod'\n"
         "    1 | .wrod 3\n"
         "      | ^~~~~\n"
         "prog.s:1:1: note: did you mean '.word'?\n"},
        {"control code", gnu, "spop 4\n", 1,
         "prog.s:1:6: error: control code 4 out of range, must be 0-3\n"
         "    1 | spop 4\n"
         "      |      ^\n"
         "prog.s:1:6: note: the control code sits in bits 1-0: 0 to 3\n"},
        {"label without its colon", gnu, "loop\t:\n", 1,
         "prog.s:1:5: error: blank between label 'loop' and its ':'\n"
         "    1 | loop    :\n"
         "      |     ^~~~\n"
         "prog.s:1:5: note: a label's ':' follows its name with no blank: 'loop:'\n"},
        {"branch too far back", gnu, "L: halt\n" + repeat("noop\n", 20) + "beq $t0, $t0, L\n",
         1,
         "prog.s:22:15: error: label 'L' (line 1) is too far away for a branch\n"
         "   22 | beq $t0, $t0, L\n"
         "      |               ^\n"
         "prog.s:22:15: note: a branch reaches at most 15 words forward or back; this one is 22 back\n"},
        {"label address too large, found at the label", gnu, "addi $t0, $t0, far\n" + repeat(".dw 0\n", 33) + "far: halt\n",
         1,
         "prog.s:1:16: error: label 'far' (line 35) has too large an address for the low field\n"
         "    1 | addi $t0, $t0, far\n"
         "      |                ^~~\n"
         "prog.s:1:16: note: a label in the low field of addi, lw or sw must be at address 31 or below; 'far' is "
         "at 34\n"},
        {"unresolved label", gnu, "loop: noop\n  beq $t0, $t0, lopo\n", 1,
         "prog.s:2:17: error: undefined label 'lopo'\n"
         "    2 |   beq $t0, $t0, lopo\n"
         "      |                 ^~~~\n"
         "prog.s:2:17: note: did you mean 'loop' (defined on line 1)?\n"},
        {"CRLF line ends", gnu, "halt\r\nadd $t0, $t1, $t9\r\n", 1,
         "prog.s:2:15: error: unknown register '$t9'\n"
         "    2 | add $t0, $t1, $t9\n"
         "      |               ^~~\n"
         "prog.s:2:15: note: did you mean '$t0', '$t1' or '$t2'?\n"
         "prog.s:2:15: " + registers_note},
        {"last line without its line feed", gnu, "halt\nspop 9", 1,
         "prog.s:2:6: error: control code 9 out of range, must be 0-3\n"
         "    2 | spop 9\n"
         "      |      ^\n"
         "prog.s:2:6: note: the control code sits in bits 1-0: 0 to 3\n"},
        {"a very long line", gnu, "addi $t0, $t0, " + std::string(3000, '7') + " ; " + std::string(5000, 'x') + "\n",
         1,
         "prog.s:1:16: error: immediate value " + std::string(3000, '7') + " out of range, 5 bits allowed\n"
         "    1 | addi $t0, $t0, " + std::string(3000, '7') + " ; " + std::string(5000, 'x') + "\n"
         "      |                ^" + std::string(2999, '~') + "\n"
         "prog.s:1:16: note: the low field holds 5 bits: a value of at most 31 (negative values keep their low five "
         "bits)\n"},
        {"warnings have the same shape", gnu_with({"-W"}), "addi $t0, $t0, -17\nhalt now\n", 0,
         "prog.s:1:16: warning: value -17 does not fit in five bits; it is stored as 15\n"
         "    1 | addi $t0, $t0, -17\n"
         "      |                ^~~\n"
         "prog.s:2:6: warning: text 'now' after the last operand is ignored\n"
         "    2 | halt now\n"
         "      |      ^~~\n"},
        {"a missing file", gnu, "", 1, ""},
    };
    std::vector<run_case> present(rows.begin(), rows.end() - 1);
    // Each run ends as compilers end theirs: the first error stops it.
    for (run_case& row : present)
        row.err += row.status != 0 ? "stopping after 1 error\n1 error generated.\n" : "2 warnings generated.\n";
    expect_runs(present);
    temp_dir dir;
    process_result run = run_assemble(gnu_with({"gone.s"}), dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "gone.s: error: File gone.s not found or could not be opened.\n1 error generated.\n");
}

TEST(Recovery, ReportsEveryErrorWithinTheLimitInLineOrder)
{
    const std::string five_errors = "add $t0, $t1, $t9\n"
                                    "nop\n"
                                    "beq $t0, $t0, nowhere\n"
                                    ".byte 300\n"
                                    "spop 7\n"
                                    "addi $t0, $t0, 40\n";
    // Fourteen words, then a bad line that keeps its word, so the branch
    // back to L is 16 words: too far, as it will be once the line is fixed;
    // with a word less before it, the branch reaches.
    const std::string bad_then_branch = "add $t0, $t1, $t9\nbeq $t0, $t0, L\n";
    const std::string far_branch = "L: noop\n" + repeat("noop\n", 13) + bad_then_branch;
    const std::string near_branch = "L: noop\n" + repeat("noop\n", 12) + bad_then_branch;
    const std::vector<run_case> rows = {
        {"every error, unresolved labels last", {"--max-errors=0"}, five_errors, 1,
         "Line 1: Unrecognized register name '$t9'\n"
         "Line 2: Malformed instruction or incorrect number of arguments\n"
         "Line 4: Data value out of range for the specified data type\n"
         "Line 5: Control code '7' out of range, must be 0-3, inclusive\n"
         "Line 6: Immediate value 40 out of range, 5-bits allowed\n"
         "3: Unresolved reference to undefined label 'nowhere'.\n"},
        {"the limit", {"--max-errors=2"}, five_errors, 1,
         "Line 1: Unrecognized register name '$t9'\n"
         "Line 2: Malformed instruction or incorrect number of arguments\n"},
        {"the default limit is the first error, as without options", {"--error-format=plain"}, five_errors, 1,
         "Line 1: Unrecognized register name '$t9'\n"},
        {"a bad line keeps its room before a branch", {"--max-errors=0"}, far_branch, 1,
         "Line 15: Unrecognized register name '$t9'\n"
         "Line 16: Reference to label 'L' on line 1 is too far away for branch\n"},
        {"a bad line keeps no more than its room", {"--max-errors=0"}, near_branch, 1,
         "Line 14: Unrecognized register name '$t9'\n"},
        // Six words and nine make the branch back 16 words. (The la stops
        // at its register, so its label is never waited for.)
        {"a failed la keeps six words", {"--max-errors=0"}, "B: la $t9, X\n" + repeat("noop\n", 9) + "beq $t0, $t0, B\n",
         1,
         "Line 1: Unrecognized register name '$t9'\n"
         "Line 11: Reference to label 'B' on line 1 is too far away for branch\n"},
        // Fourteen words: the branch back reaches only if the line took none.
        {"a label without its colon takes no room", {"--max-errors=0"},
         "L: x :\n" + repeat("noop\n", 14) + "beq $t0, $t0, L\n", 1,
         "Line 1: Label 'x' must be terminated with ':'\n"},
        {"a waiting reference that fails at its label is reported then", {"--max-errors=0"},
         "beq $t0, $t0, far\n" + repeat("noop\n", 20) + "far: halt\nspop 5\n",
         1,
         "Line 1: Reference to label 'far' on line 22 is too far away for branch\n"
         "Line 23: Control code '5' out of range, must be 0-3, inclusive\n"},
        {"one unresolved label per referring line", {"--max-errors=0"},
         "beq $t0, $t0, a\nbeq $t0, $t0, b\nla $t0, a\nhalt\n", 1,
         "1: Unresolved reference to undefined label 'a'.\n"
         "2: Unresolved reference to undefined label 'b'.\n"
         "3: Unresolved reference to undefined label 'a'.\n"},
        {"unresolved labels count to the limit", {"--max-errors=3"},
         "nop\nbeq $t0, $t0, a\nbeq $t0, $t0, b\nla $t0, c\n", 1,
         "Line 1: Malformed instruction or incorrect number of arguments\n"
         "2: Unresolved reference to undefined label 'a'.\n"
         "3: Unresolved reference to undefined label 'b'.\n"},
        {"warnings come in order among the errors", {"--max-errors=0", "-W"}, "halt now\nnop\n.dw 0x10\n", 1,
         "Line 1: warning: text 'now' after the last operand is ignored\n"
         "Line 2: Malformed instruction or incorrect number of arguments\n"
         "Line 3: warning: '0x10' is not a decimal number; it reads as 0\n"},
        {"the plain format keeps the ignored text an operand too many leaves", {"--max-errors=0", "-W"},
         "addi $t0, $t1, 5, 6\nL: la $t0, L, 3\n", 1,
         "Line 1: warning: '5,' is not a decimal number; it reads as 5\n"
         "Line 1: warning: text '6' after the last operand is ignored\n"
         "Line 2: warning: text '3' after the last operand is ignored\n"
         "2: Unresolved reference to undefined label 'L,'.\n"},
        // Found at the end, the undefined label is written there in the
        // plain format and with its line in gnu (and json).
        {"the plain format keeps the order found", {"--max-errors=0"}, "beq $t0, $t0, nowhere\nnop\n", 1,
         "Line 2: Malformed instruction or incorrect number of arguments\n"
         "1: Unresolved reference to undefined label 'nowhere'.\n"},
        {"gnu writes in line order", {"--max-errors=0", "--error-format=gnu", "--color=never"},
         "beq $t0, $t0, nowhere\nnop\n", 1,
         "prog.s:1:15: error: undefined label 'nowhere'\n    1 | beq $t0, $t0, nowhere\n      |               ^~~~~~~\n"
         "prog.s:2:1: error: unknown instruction 'nop'\n    2 | nop\n      | ^~~\n"
         "prog.s:2:1: note: did you mean 'noop'?\n2 errors generated.\n"},
        {"-Werror fails a run with warnings only", {"--max-errors=0", "-Werror"}, "halt now\n", 1,
         "Line 1: warning: text 'now' after the last operand is ignored\n"},
        {"no error writes the output", {"--max-errors=0"}, "halt\n", 0, ""},
    };
    expect_runs(rows);
}

TEST(Diagnostics, HoldAtTheEdgesOfNamesCasesAndRanges)
{
    const std::string misspelled = "    1 | %s $t0, $t1, $t2\n"
                                   "      | ^~~~\n"
                                   "prog.s:1:1: note: did you mean 'add' or 'addi'?\n"
                                   "stopping after 1 error\n1 error generated.\n";
    auto for_mnemonic = [&](const std::string& name) {
        std::string text = "prog.s:1:1: error: unknown instruction '" + name + "'\n" + misspelled;
        return text.replace(text.find("%s"), 2, name);
    };
    const std::vector<run_case> rows = {
        {"a source name with a quote and a backslash is escaped in json", {"--error-format=json"}, "nop\n", 1,
         "[\n  {\"file\": \"a\\\"b\\\\c.s\", \"line\": 1, \"column\": 1, \"end_column\": 4, \"severity\": \"error\", "
         "\"code\": \"unknown-mnemonic\", \"message\": \"unknown instruction 'nop'\", "
         "\"notes\": [{\"line\": 1, \"column\": 1, \"message\": \"did you mean 'noop'?\"}], "
         "\"fixes\": [{\"column\": 1, \"end_column\": 4, \"replacement\": \"noop\", \"title\": \"Replace with 'noop'\"}]}\n]\n",
         "a\"b\\c.s"},
        // A fix is proved at the source's level: .org puts 'far' at 40,
        // past what addi's low field takes, or at 20, within it.
        {"json proves a fix at the extended level", {"--extended", "--error-format=json", "--max-errors=0"},
         ".org 40\nfar: halt\naddi $t0, $t0, fra\n", 1,
         "[\n  {\"file\": \"prog.s\", \"line\": 3, \"column\": 16, \"end_column\": 19, \"severity\": \"error\", "
         "\"code\": \"unresolved-label\", \"message\": \"undefined label 'fra'\", "
         "\"notes\": [{\"line\": 3, \"column\": 16, \"message\": \"did you mean 'far' (defined on line 2)?\"}], "
         "\"fixes\": []}\n]\n"},
        {"json keeps a fix that holds at the extended level", {"--extended", "--error-format=json", "--max-errors=0"},
         ".org 20\nfar: halt\naddi $t0, $t0, fra\n", 1,
         "[\n  {\"file\": \"prog.s\", \"line\": 3, \"column\": 16, \"end_column\": 19, \"severity\": \"error\", "
         "\"code\": \"unresolved-label\", \"message\": \"undefined label 'fra'\", "
         "\"notes\": [{\"line\": 3, \"column\": 16, \"message\": \"did you mean 'far' (defined on line 2)?\"}], "
         "\"fixes\": [{\"column\": 16, \"end_column\": 19, \"replacement\": \"far\", \"title\": \"Replace with 'far'\"}]}\n]\n"},
        // A misspelled mnemonic gets the same names in any case.
        {"lower case", gnu, "addd $t0, $t1, $t2\n", 1, for_mnemonic("addd")},
        {"upper case", gnu, "ADDD $t0, $t1, $t2\n", 1, for_mnemonic("ADDD")},
        {"mixed case", gnu, "AdDd $t0, $t1, $t2\n", 1, for_mnemonic("AdDd")},
        // -16 is the least value five bits hold: only below it is a warning.
        {"-16 fits five bits", {"-W"}, "addi $t0, $t0, -16\naddi $t0, $t0, 15\n", 0, ""},
        {"-17 does not", {"-W"}, "addi $t0, $t0, -17\n", 0,
         "Line 1: warning: value -17 does not fit in five bits; it is stored as 15\n"},
        // A directive is looked for among those of the level: '.eq' is
        // '.equ' only at the extended level. No fix: the line as it is
        // keeps the room of a word, which '.equ' would not fill.
        {"a directive of the base level", {"--error-format=gnu"}, ".eq N, 1\n", 1,
         "prog.s:1:1: error: unknown directive '.eq'\n"
         "    1 | .eq N, 1\n"
         "      | ^~~\n"
         "prog.s:1:1: note: did you mean '.dw'?\n"
         "stopping after 1 error\n1 error generated.\n"},
        {"a directive of the extended level", {"--extended", "--error-format=json"}, ".eq N, 1\n", 1,
         "[\n  {\"file\": \"prog.s\", \"line\": 1, \"column\": 1, \"end_column\": 4, \"severity\": \"error\", "
         "\"code\": \"unknown-directive\", \"message\": \"unknown directive '.eq'\", "
         "\"notes\": [{\"line\": 1, \"column\": 1, \"message\": \"did you mean '.equ'?\"}], \"fixes\": []}\n]\n"},
        {"no directive near, at the extended level", {"--extended", "--error-format=gnu"}, ".zzzzz 1\n", 1,
         "prog.s:1:1: error: unknown directive '.zzzzz'\n"
         "    1 | .zzzzz 1\n"
         "      | ^~~~~~\n"
         "prog.s:1:1: note: the directives are .word .byte .dw .equ .org .fill .space .ascii .asciz .include\n"
         "stopping after 1 error\n1 error generated.\n"},
        // The ',' of a constant's definition forgotten: said and mended,
        // the use of the constant then defined too.
        {"a constant without its ','", {"--extended", "--error-format=json", "--max-errors=0"},
         ".equ N 5\naddi $t0, $t0, N\n", 1,
         "[\n  {\"file\": \"prog.s\", \"line\": 1, \"column\": 7, \"end_column\": 8, \"severity\": \"error\", "
         "\"code\": \"equ-form\", \"message\": \"missing ',' between 'N' and '5'\", "
         "\"notes\": [{\"line\": 1, \"column\": 7, \"message\": \".equ takes a name and a value: .equ NAME, value\"}], "
         "\"fixes\": [{\"column\": 7, \"end_column\": 7, \"replacement\": \",\", \"title\": \"Put a ',' after 'N'\"}]},\n"
         "  {\"file\": \"prog.s\", \"line\": 2, \"column\": 16, \"end_column\": 17, \"severity\": \"error\", "
         "\"code\": \"unresolved-label\", \"message\": \"undefined label 'N'\", \"notes\": [], \"fixes\": []}\n]\n"},
        {"a string where a value goes", {"--extended", "--error-format=gnu"}, ".dw \"x\"\n", 1,
         "prog.s:1:5: error: expected a value, found '\"'\n"
         "    1 | .dw \"x\"\n"
         "      |     ^\n"
         "prog.s:1:5: note: a string in double quotes follows .ascii or .asciz; a value may be one character "
         "in single quotes, as 'x'\n"
         "stopping after 1 error\n1 error generated.\n"},
        // An expression's value is marked on the expression, not in the
        // comment that repeats it.
        {"an expression too wide for five bits", {"--extended", "-W", "--error-format=gnu"},
         "addi $t0,$t0, 0-20 ; 0-20\n", 0,
         "prog.s:1:15: warning: value -20 from '0-20' does not fit in five bits; it is stored as 12\n"
         "    1 | addi $t0,$t0, 0-20 ; 0-20\n"
         "      |               ^~~~\n"
         "1 warning generated.\n"},
    };
    expect_runs(rows);
}

TEST(Recovery, MemoryFullStopsWhateverTheLimit)
{
    // Six words, one kept by the bad line, then words up to the last
    // address and one more.
    const std::string source = "la $t0, x\n.dw 40000\n" + repeat(".dw 1\n", 65530) + "x: halt\nnop\n";
    const std::vector<run_case> rows = {
        {"plain", {"--max-errors=0"}, source, 1,
         "Line 2: Data value out of range for the specified data type\n"
         "Line 65532: Program does not fit in memory of 65536 words\n"},
        {"json stays one array", {"--max-errors=0", "--error-format=json"}, source, 1,
         "[\n"
         "  {\"file\": \"prog.s\", \"line\": 2, \"column\": 5, \"end_column\": 10, \"severity\": \"error\", \"code\": "
         "\"data-range\", \"message\": \"data value 40000 out of range for .dw\", \"notes\": "
         "[{\"line\": 2, \"column\": 5, \"message\": \".word and .byte take -128..127, .dw takes -32768..32767; this "
         "value is 40000\"}], \"fixes\": []},\n"
         "  {\"file\": \"prog.s\", \"line\": 65532, \"column\": 1, \"end_column\": 4, \"severity\": \"error\", "
         "\"code\": \"memory-full\", \"message\": \"program does not fit in memory of 65536 words\", \"notes\": [], "
         "\"fixes\": []}\n"
         "]\n"},
    };
    expect_runs(rows);
}

TEST(DiagnosticOptions, AreReadOnlyWithTwoOrMoreArguments)
{
    const std::string usage = "Usage: ./assemble file.s\n\tOutputs the assembled file.hex\n";
    const std::vector<run_case> rows = {
        {"one argument stays the source", {}, "halt\n", 0, ""},
        {"limit without a number", {"--max-errors="}, "halt\n", 1, "Option --max-errors needs a value\n" + usage},
        {"limit not a number", {"--max-errors=-1"}, "halt\n", 1, "Unknown value '-1' for --max-errors\n" + usage},
        {"unknown format", {"--error-format=xml"}, "halt\n", 1, "Unknown value 'xml' for --error-format\n" + usage},
        {"unknown colour", {"--color=yes"}, "halt\n", 1, "Unknown value 'yes' for --color\n" + usage},
        {"colour without a value", {"--color"}, "halt\n", 1, "Option --color needs a value\n" + usage},
        {"given twice", {"--max-errors=1", "--max-errors=2"}, "halt\n", 1,
         "Option --max-errors given more than once\n" + usage},
        {"a near name is no option", {"--max-error=2"}, "halt\n", 1, "Unknown option '--max-error=2'\n" + usage},
        {"the limit as the next argument", {"--max-errors", "2", "--error-format=gnu", "--color=never"},
         "nop\nad\nmov\n", 1,
         "prog.s:1:1: error: unknown instruction 'nop'\n"
         "    1 | nop\n"
         "      | ^~~\n"
         "prog.s:1:1: note: did you mean 'noop'?\n"
         "prog.s:2:1: error: unknown instruction 'ad'\n"
         "    2 | ad\n"
         "      | ^~\n"
         "prog.s:2:1: note: did you mean 'add'?\n"
         "stopping after 2 errors\n2 errors generated.\n"},
        {"the limit as the next argument, not a number", {"--max-errors", "prog.s"}, "halt\n", 1,
         "Unknown value 'prog.s' for --max-errors\n" + usage},
        {"json of a clean run is an empty array", {"--error-format=json"}, "halt\n", 0, "[]\n"},
        {"colour asked for", {"--error-format=gnu", "--color=always"}, "nop\n", 1,
         "\33[01m\33[Kprog.s:1:1:\33[m\33[K \33[01;31m\33[Kerror: \33[m\33[Kunknown instruction 'nop'\n"
         "    1 | \33[01;31m\33[Knop\33[m\33[K\n"
         "      | \33[01;31m\33[K^~~\33[m\33[K\n"
         "\33[01m\33[Kprog.s:1:1:\33[m\33[K \33[01;36m\33[Knote: \33[m\33[Kdid you mean 'noop'?\n"
         "stopping after 1 error\n1 error generated.\n"},
        // Standard error is no terminal here.
        {"colour by default only on a terminal", {"--error-format=gnu"}, "nop\n", 1,
         "prog.s:1:1: error: unknown instruction 'nop'\n"
         "    1 | nop\n"
         "      | ^~~\n"
         "prog.s:1:1: note: did you mean 'noop'?\n"
         "stopping after 1 error\n1 error generated.\n"},
    };
    expect_runs(rows);
    temp_dir dir;
    process_result run = run_assemble({"--error-format=gnu"}, dir.path());
    EXPECT_EQ(run.err, "The file passed in does not have the correct extension\n" + usage);
}

TEST(DiagnosticCodes, AreEachListedInTheLanguageReference)
{
    std::optional<std::string> doc = read_file(std::string(SOURCE_ROOT) + "/docs/language.md");
    ASSERT_TRUE(doc.has_value());
    const std::string section = doc->substr(doc->find("## Diagnostics"));
    std::set<std::string> listed;
    const std::regex row("\n\\| `([a-z0-9-]+)` \\|");
    for (auto it = std::sregex_iterator(section.begin(), section.end(), row); it != std::sregex_iterator(); ++it)
        listed.insert((*it)[1]);
    std::set<std::string> codes;
    for (const diagnostic_kind_info& row : diagnostic_kinds)
        codes.insert(std::string(row.code));
    EXPECT_EQ(listed, codes);
}

TEST(DiagnosedProgram, GivesEveryDiagnosticInMemoryAndTheSameImageWithoutOne)
{
    assembly_options options;
    options.warnings = true;
    diagnostic_options every;
    every.max_errors = 0;
    const diagnosed_assembly failed =
        assemble_program_diagnosed("x: halt now\n\tadd $t0, $t1, $t5\nbeq $t0, $t0, X\n", options, every, "lab.s");
    EXPECT_EQ(failed.result.status, 1);
    EXPECT_EQ(failed.result.image, "");
    struct seen {
        std::int64_t line, column, end_column;
        diagnostic_severity severity;
        std::string code;
        std::size_t notes;
        bool operator==(const seen&) const = default;
    };
    std::vector<seen> found;
    for (const diagnostic& d : failed.diagnostics) {
        EXPECT_EQ(d.file, "lab.s");
        found.push_back({d.line, d.column, d.end_column, d.severity, std::string(code_of(d.kind)), d.notes.size()});
    }
    const std::vector<seen> expected = {
        {1, 9, 12, diagnostic_severity::warning, "ignored-text", 0},
        {2, 16, 19, diagnostic_severity::error, "register-name", 2},
        {3, 15, 16, diagnostic_severity::error, "unresolved-label", 1},
    };
    EXPECT_EQ(found, expected);
    ASSERT_EQ(failed.diagnostics.size(), 3u);
    EXPECT_EQ(failed.diagnostics[2].notes[0].message, "did you mean 'x' (defined on line 1)?");

    const std::string clean = "L: addi $t0, $t0, 1\nbeq $t0, $t0, L\nhalt\n";
    const diagnosed_assembly passed = assemble_program_diagnosed(clean, options, every);
    EXPECT_EQ(passed.result.status, 0);
    EXPECT_TRUE(passed.diagnostics.empty());
    EXPECT_EQ(passed.result.image, assemble_program(clean, options).image);
}
