// Statement parsing: line kinds, the label rule, where each operand ends,
// comments, noop/halt, the two parser messages, and missing operands.
#include <gtest/gtest.h>

#include "harness.h"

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
