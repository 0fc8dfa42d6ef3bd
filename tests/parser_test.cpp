// Statement parsing: line kinds, the label rule, where each operand ends,
// comments, noop/halt, the two parser messages, and missing operands; and
// the loose reading of a line that the tools share.
#include <gtest/gtest.h>

#include "harness.h"
#include "parse/reading.h"

namespace {

const std::string malformed = "Line 1: Malformed instruction or incorrect number of arguments\n";

} // namespace

TEST(Parser, IgnoresBlankAndCommentLines)
{
    expect_table({
        ok("", ""),
        ok("   \t \r\n\n", ""),
        ok("; one\n! two\n# three\n   ;indented\n", ""),
        ok("\n\n\nadd $t0,$t1,$t2\n", "0CE8 "),
        fails("\n\n\nfoo\n", "Line 4: Malformed instruction or incorrect number of arguments\n"),
    });
}

TEST(Parser, EndsEachOperandAtItsOwnCharacters)
{
    expect_table({
        ok("loop: beq $t0, $t1, done\ndone: halt\n", "ACE0 E000 "),
        ok("done: halt", "E000 "),
        ok("done: halt\n", "E000 "),
        ok("done: halt\r\n", "E000 "),
        ok("noop $t0 garbage", "0000 "),
        ok("halt anything, at all", "E000 "),
        ok("add $t0,$t1,$t2 ;c", "0CE8 "),
        ok("add $t0,$t1,$t2;c", "0CE8 "),
        ok("add $t0,$t1,$t2 #c", "0CE8 "),
        ok("add $t0, $t1, $t2\t; sum", "0CE8 "), // a tab ends the third operand
        fails("add $t0,$t1,$t2#c", "Line 1: Unrecognized register name '$t2#c'\n"),
        ok("lw $t0, 4($sp) # c", "6DA4 "),
        ok("jalr $ra, $t0 ; c", "DEC0 "),
        ok("spop 1;c", "E001 "),
        ok(".word 5 ;c", "0005 "),
        ok(".word\t5\r\n", "0005 "),
        ok("ADD $T0,$T1,$T2", "0CE8 "),
        ok("add $t0 , $t1 , $t2", "0CE8 "),
        fails("add $t0\t, $t1, $t2", "Line 1: Unrecognized register name '$t0\t'\n"),
        ok("add $t0,$t1,$t2 extra words", "0CE8 "),
        fails("add $t0,$t1,$t2,$t3", "Line 1: Unrecognized register name '$t2,$t3'\n"),
        ok("\t  add\t$t0,\t$t1,\v$t2\r", "0CE8 "),
        ok("x: .word 5", "0005 "),
        ok("la $t0, lbl\nlbl: halt\n", "5C00 4C00 0CC6 0CC6 0CC6 4CC6 E000 "),
    });
}

TEST(Parser, ReadsTheStatementAfterALabel)
{
    expect_table({
        ok("x:", ""),
        ok("x: ; note", ""),
        ok("x: # note", ""),
        ok("x: ! note", ""),
        ok("x:\thalt", "E000 "),
        // Text right after the ':' starts the statement.
        ok("loop:halt", "E000 "),
        ok("loop:add $t0,$t1,$t2", "0CE8 "),
        ok("x:;note", ""),
        ok("x:#note", ""),
        ok("x:.dw 7", "0007 "),
        ok("x:halt\nbeq $t0,$t0,x", "E000 ACDE "),
        fails("a:b add $t0,$t1,$t2", malformed),
        fails("x:loop :", "Line 1: Label 'loop' must be terminated with ':'\n"),
        fails("a:b:c", malformed),
        // A vertical tab or form feed right after the ':' is still part of
        // the first word; it is skipped like any white space there.
        ok("x:\vhalt", "E000 "),
        ok("x:\f add $t0,$t1,$t2", "0CE8 "),
        ok("x:\v", ""),
        ok("x:\v\n", ""),
        ok("x:\v;c", ""),
        ok("x:\f#c", ""),
        ok("x:\v\f\t .dw 3", "0003 "),
        ok("x:\vhalt\nbeq $t0,$t0,x", "E000 ACDE "),
        fails("x:\v\vloop :", "Line 1: Label 'loop' must be terminated with ':'\n"),
        fails("x:\vfoo", malformed),
    });
}

// White space is six characters (space, tab, newline, vertical tab, form
// feed, carriage return), but the first word and the mnemonic end only at
// four of them, and operands each at their own set. Each row sets a
// vertical tab or a form feed where the two rules part.
TEST(Parser, TellsWhiteSpaceFromTheCharactersThatEndTokens)
{
    expect_table({
        // Skipped as white space: before the first word, after it, and
        // before every operand and value.
        ok("\v\fhalt", "E000 "),
        ok("\v\f\n", ""),
        ok("\v; comment", ""),
        ok("x: \v\fhalt", "E000 "),
        ok("x:\t\vhalt", "E000 "),
        ok("add \v$t0,\f$t1,\v$t2", "0CE8 "),
        ok(".word \v\f5", "0005 "),
        ok("lw $t0,\v4(\f$sp)", "6DA4 "),
        ok("jalr\t\v$ra,\f$t0", "DEC0 "),
        fails(".word \v\f", malformed),
        // The first word does not end at them.
        fails("halt\v", malformed),
        fails("halt\f;c", malformed),
        fails("add\v$t0,$t1,$t2", malformed),
        fails(".word\v5", "Line 1: Unknown data type '.word\v5'\n"),
        fails(".word\v", "Line 1: Unknown data type '.word\v'\n"),
        ok("loop\v:\nbeq $t0,$t0,loop\v", "ACDF "), // the label is "loop\v"
        // Nor does the mnemonic after a label.
        fails("x: halt\v", malformed),
        fails("x:\vhalt\f", malformed),
        fails("x: .word\v5", "Line 1: Unknown data type '.word\v5'\n"),
        // The ':' test: without a label, after any white space; after a
        // label, right after the one character that ended the mnemonic.
        fails("loop \v:", "Line 1: Label 'loop' must be terminated with ':'\n"),
        fails("loop\v :", "Line 1: Label 'loop\v' must be terminated with ':'\n"),
        fails("x:\vloop\t:", "Line 1: Label 'loop' must be terminated with ':'\n"),
        fails("x: loop\v:", malformed),
        fails("x: loop \v:", malformed),
        // Operands do not end at them, and only a space cuts a register.
        fails("add $t0\v,$t1,$t2", "Line 1: Unrecognized register name '$t0\v'\n"),
        fails("add $t0,$t1,$t2\v", "Line 1: Unrecognized register name '$t2\v'\n"),
        fails("add $t0,$t1,$t2\f;c", "Line 1: Unrecognized register name '$t2\f'\n"),
        fails("lw $t0, 4($sp\v)", "Line 1: Unrecognized register name '$sp\v'\n"),
        fails("jalr $ra, $t0\f", "Line 1: Unrecognized register name '$t0\f'\n"),
        fails("la $t0, L\v\nL: halt", "1: Unresolved reference to undefined label 'L\v'.\n"),
        ok("beq $t0,$t0,x\v\nx\v: halt", "ACC0 E000 "),
        // A number stops at its first other character, as atoi does.
        ok(".word 5\v", "0005 "),
        ok(".word 5\f;c", "0005 "),
        ok("spop 1\v", "E001 "),
        ok("addi $t0, $t1, 5\v", "4CE5 "),
        ok("lw $t0, 4\v($sp)", "6DA4 "),
    });
}

TEST(Parser, ReportsUnknownMnemonicsAndMissingColons)
{
    expect_table({
        fails("loop :", "Line 1: Label 'loop' must be terminated with ':'\n"),
        fails("loop\t:", "Line 1: Label 'loop' must be terminated with ':'\n"),
        fails("x: loop :", "Line 1: Label 'loop' must be terminated with ':'\n"),
        fails("x: loop  :", malformed),
        fails("foo", malformed),
        fails("foo $t0, $t1", malformed),
        fails("halt;c", malformed),
        fails("add;c", malformed),
        fails("addx $t0,$t1,$t2", malformed),
        fails("x: foo", malformed),
    });
}

TEST(Parser, RefusesStatementsWithMissingOperands)
{
    expect_table({
        fails("add $t0", malformed),
        fails("add $t0,,$t2", malformed),
        fails("add $t0, $t1,", malformed),
        fails("add $t0 $t1 $t2", malformed),
        fails("nand $t0, $t1", malformed),
        fails("addi $t0, $t1", malformed),
        fails("beq $t0, $t1,  ;c", malformed),
        fails("jalr $ra", malformed),
        fails("jalr $ra,", malformed),
        fails("spop", malformed),
        fails("spop ;c", malformed),
        fails("la $t0", malformed),
        fails("la $t0,;c", malformed),
        fails("la , x", malformed),
        fails("lw $t0, ($sp)", malformed),
        fails("lw $t0, 4", malformed),
        fails("sw $t0, 4()", malformed),
        // Missing operands are found before any register is looked up.
        fails("add $bad, $t1", malformed),
        fails("la $bad", malformed),
        fails("jalr $x", malformed),
        // A directive's name is checked first, then whether it has a value.
        fails(".word", malformed),
        fails(".word   \t", malformed),
        fails(".long", "Line 1: Unknown data type '.long'\n"),
        ok(".word ;", "0000 "),
    });
}

namespace {

/// A reading written out whole: each part as @offset'text', control bytes
/// escaped, so that a table row states every part and its range.
std::string described(const line_reading& r)
{
    auto text = [](std::string_view t) {
        std::string out = "'";
        for (char c : t)
            out += c == '\v' ? std::string("\\v") : c == '\f' ? std::string("\\f") : c == '\t' ? std::string("\\t") : std::string(1, c);
        return out + "'";
    };
    auto part = [&](const line_part& p) { return "@" + std::to_string(p.offset) + text(p.text); };
    std::string out;
    if (r.label)
        out += "label" + part(*r.label) + " ";
    if (r.mnemonic)
        out += (r.row != nullptr ? "mnemonic" : "word") + part(*r.mnemonic) + " ";
    if (!r.operands.empty()) {
        out += "operands";
        for (const line_part& p : r.operands)
            out += " " + part(p);
        out += " ";
    }
    for (std::size_t comma : r.commas)
        out += "," + std::to_string(comma) + " ";
    if (r.open)
        out += "(" + std::to_string(*r.open) + " ";
    if (r.mnemonic)
        out += "end" + std::to_string(r.operands_end) + " ";
    if (r.comment)
        out += "comment@" + std::to_string(*r.comment) + " ";
    for (std::size_t glued : r.glued_comments)
        out += "glued@" + std::to_string(glued) + " ";
    if (!out.empty())
        out.pop_back();
    return out;
}

} // namespace

TEST(LooseReading, SplitsALineIntoPartsWithTheirRanges)
{
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"", ""},
        {"  \t\r\n", ""},
        {"; a comment: with, commas", "comment@0"},
        {"   # indented", "comment@3"},
        {"loop: add $t0, $t1, $t2 ; sum",
         "label@0'loop' mnemonic@6'add' operands @10'$t0' @15'$t1' @20'$t2' ,13 ,18 end23 comment@24"},
        {"add $t0,$t1,$t2\r\n", "mnemonic@0'add' operands @4'$t0' @8'$t1' @12'$t2' ,7 ,11 end15"},
        // Offsets count bytes: "café" is five.
        {"café: halt ; été", "label@0'café' mnemonic@7'halt' end11 comment@12"},
        {"  x:", "label@2'x'"},
        {"x:;note", "label@0'x' comment@2"},
        {"x:halt", "label@0'x' mnemonic@2'halt' end6"},
        {"x:\vhalt", "label@0'x' mnemonic@3'halt' end7"},
        {":  halt", "label@0'' mnemonic@3'halt' end7"},
        // Only the first ':' ends the label.
        {"x:y: halt", "label@0'x' word@2'y:' operands @5'halt' end9"},
        {"loop :", "word@0'loop' operands @5':' end6"},
        {"loop    beq $t0, $zero, done",
         "word@0'loop' operands @8'beq $t0' @17'$zero' @24'done' ,15 ,22 end28"},
        // Empty operands: between two commas, before the first, after the last.
        {"add $t0,, $t2", "mnemonic@0'add' operands @4'$t0' @8'' @10'$t2' ,7 ,8 end13"},
        {"add , $t1", "mnemonic@0'add' operands @4'' @6'$t1' ,4 end9"},
        {"add $t0, $t1,", "mnemonic@0'add' operands @4'$t0' @9'$t1' @13'' ,7 ,12 end12"},
        {"jalr $ra,   ;c", "mnemonic@0'jalr' operands @5'$ra' @12'' ,8 end8 comment@12"},
        {"spop ;c", "mnemonic@0'spop' end4 comment@5"},
        // lw's and sw's address splits at '(' and ')'; a missing part is empty.
        {"lw $t0, 4($sp)", "mnemonic@0'lw' operands @3'$t0' @8'4' @10'$sp' ,6 (9 end13"},
        {"lw $t0, 4($sp", "mnemonic@0'lw' operands @3'$t0' @8'4' @10'$sp' ,6 (9 end13"},
        {"lw $t0, ($sp)", "mnemonic@0'lw' operands @3'$t0' @8'' @9'$sp' ,6 (8 end12"},
        {"sw $t0, 4()", "mnemonic@0'sw' operands @3'$t0' @8'4' @10'' ,6 (9 end9"},
        {"lw $t0, 4", "mnemonic@0'lw' operands @3'$t0' @8'4' ,6 end9"},
        {"lw $t0, 4($sp) x, y", "mnemonic@0'lw' operands @3'$t0' @8'4' @10'$sp' @18'y' ,6 ,16 (9 end19"},
        // Another statement's '(' stays in its operand.
        {"addi $t0, 4(", "mnemonic@0'addi' operands @5'$t0' @10'4(' ,8 (11 end12"},
        // Comments: ';' anywhere after the mnemonic, '!' and '#' after a blank.
        {"add $t0,$t1,$t2;c", "mnemonic@0'add' operands @4'$t0' @8'$t1' @12'$t2' ,7 ,11 end15 comment@15"},
        {"add $t0,$t1,$t2 #c", "mnemonic@0'add' operands @4'$t0' @8'$t1' @12'$t2' ,7 ,11 end15 comment@16"},
        {"add $t0,$t1,$t2#c", "mnemonic@0'add' operands @4'$t0' @8'$t1' @12'$t2#c' ,7 ,11 end17 glued@15"},
        {"halt;done", "word@0'halt;done' end9 glued@4"},
        {"loop; halt", "word@0'loop;' operands @6'halt' end10 glued@4"},
        {".dw 1, 2, 3 ! three", "word@0'.dw' operands @4'1' @7'2' @10'3' ,5 ,8 end11 comment@12"},
        {".word ;", "word@0'.word' end5 comment@6"},
        // A vertical tab or form feed stays inside a word, as the parser keeps it.
        {"halt\v", "word@0'halt\\v' end5"},
        {"add\t$t0 ,\v$t1", "mnemonic@0'add' operands @4'$t0' @10'$t1' ,8 end13"},
    };
    for (const auto& [line, expected] : rows) {
        SCOPED_TRACE(line);
        EXPECT_EQ(described(read_line(line)), expected);
    }
}

TEST(LooseReading, FindsLabelsWordsAndOperandsAsTheReadingDoes)
{
    // label_of is read_line's label.
    for (const std::string line : {"x: halt", "  a:b add", "x:y: halt", ":", "loop beq", "; x: y", "", "é:\n"}) {
        SCOPED_TRACE(line);
        const std::optional<line_part> label = label_of(line);
        const std::optional<line_part> read = read_line(line).label;
        ASSERT_EQ(label.has_value(), read.has_value());
        if (label) {
            EXPECT_EQ(label->offset, read->offset);
            EXPECT_EQ(label->text, read->text);
        }
    }
    EXPECT_FALSE(label_of("; x: y"));
    EXPECT_EQ(label_of("  a:b add")->text, "a");

    const line_part word = word_at("add   $t0 $t1", 3);
    EXPECT_EQ(word.offset, 6u);
    EXPECT_EQ(word.text, "$t0");
    EXPECT_EQ(word_at("halt", 4).text, "");
    const line_part inner = part_between(" a, \t b c \v", 3, 11);
    EXPECT_EQ(inner.offset, 6u);
    EXPECT_EQ(inner.text, "b c");

    EXPECT_EQ(glued_comment_in("$t2#c"), 3u);
    EXPECT_EQ(glued_comment_in("#c"), std::string_view::npos);
    EXPECT_EQ(glued_comment_in("done"), std::string_view::npos);

    // The last place of a name between delimiters, after the mnemonic
    // and before the comment, where the same text may stand again.
    const line_reading beq = read_line("done: beq $t0, done, done;done");
    EXPECT_EQ(find_operand(beq, "done"), 21u);
    EXPECT_EQ(find_operand(read_line("addi $a0, $t1,$zero, 12 ; see $zero, here"), "$zero,"), 14u);
    EXPECT_EQ(find_operand(read_line("beq $t0, $t1, x ; x"), "x"), 14u);
    EXPECT_EQ(find_operand(read_line("beq $t0, $t1, y ; x"), "x"), std::nullopt);
    EXPECT_EQ(find_operand(read_line("beq $t0, $t1, done2"), "done"), std::nullopt);
    EXPECT_EQ(find_operand(read_line("lw $t0, x($sp)"), "x"), 8u);
    EXPECT_EQ(find_operand(read_line("x: halt"), "x"), std::nullopt);
    EXPECT_EQ(find_operand(read_line("; only"), "only"), std::nullopt);
}

TEST(LooseReading, TellsTheNamesThatReadBackAsLabels)
{
    for (const char* name : {"loop", "x", "_a.b", "café", "$t0", "add", "a!b", "a#b"})
        EXPECT_TRUE(is_label_name(name)) << name;
    for (const char* name : {"", "1a", "-x", "+x", ";x", "!x", "#x", "a b", "a\tb", "a:b", "a,b", "a(b", "a)b", "a;b",
                             "a\x7f", "a\x01"})
        EXPECT_FALSE(is_label_name(name)) << name;
}
