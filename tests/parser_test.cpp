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
