// Encoding: the worked encodings of every instruction, register names,
// numbers and their ranges, control codes, data directives, and which
// operand is reported when several are wrong.
#include <gtest/gtest.h>

#include <climits>

#include "encode/encode.h"
#include "harness.h"

TEST(Encoder, EncodesEveryInstruction)
{
    expect_table({
        ok("add $t0, $t1, $t2", "0CE8 "),
        ok("ADD $T0, $T1, $T2", "0CE8 "),
        ok("add $t0 , $t1 , $t2", "0CE8 "),
        ok("nand $ra, $sp, $pr", "3FAE "),
        ok("addi $a0, $zero, 5", "4605 "),
        ok("addi $t0, $t1, 31", "4CFF "),
        ok("addi $t0, $t1, +7", "4CE7 "),
        ok("addi $a0, $a0, -1", "467F "),
        ok("addi $a0, $a0, -16", "4670 "),
        ok("addi $a0, $a0, -32", "4660 "),
        ok("addi $a0, $a0, -40", "4678 "),
        ok("addi $t0, $t1, 0x1F", "4CE0 "),
        ok("addi $t0, $t1, 010", "4CEA "),
        ok("addi $t0, $t1, 12abc", "4CEC "),
        ok("addi $t0, $t1, -", "4CE0 "),
        ok("addi $t0, $t1, -2147483648", "4CE0 "),
        ok("lw $v0, 4($sp)", "65A4 "),
        ok("lw $s0, -2($k0)", "739E "),
        ok("sw $ra, 0($sp)", "9FA0 "),
        ok("beq $t0, $t1, 3", "ACE3 "),
        ok("beq $zero, $zero, -1", "A01F "),
        ok("jalr $ra, $at", "DE20 "),
        ok("jalr $ra, $at ignored", "DE20 "),
        fails("jalr $ra, $at, x", "Line 1: Unrecognized register name '$at,'\n"),
        ok("spop 1", "E001 "),
        ok("spop 3", "E003 "),
        ok("spop go", "E000 "),
        ok("SPOP +2", "E002 "),
        ok("noop", "0000 "),
        ok("halt", "E000 "),
        ok("Noop\nHALT\n", "0000 E000 "),
    });
}

TEST(Encoder, MatchesRegisterNamesIgnoringCase)
{
    expect_table({
        ok("add $ZERO, $Zero, $zero", "0000 "),
        ok("add $RA, $Sp, $pr", "1FAE "),
        ok("add $at, $v0, $a0\nadd $a1, $a2, $t0\nadd $t1, $t2, $s0\nadd $s1, $s2, $k0",
           "0243 08A6 0F09 156C "),
        ok("add $t0 trailing, $t1 x, $t2 y", "0CE8 "),
        fails("add $t0, $t1, $5", "Line 1: Unrecognized register name '$5'\n"),
        fails("add $t0, $t1, 5", "Line 1: Unrecognized register name '5'\n"),
        fails("add $t0, $t1, $t3", "Line 1: Unrecognized register name '$t3'\n"),
        fails("add $t0, $t1, $s3", "Line 1: Unrecognized register name '$s3'\n"),
        fails("add $t0, $t1, $a3", "Line 1: Unrecognized register name '$a3'\n"),
        fails("add $t0, $t1, t0", "Line 1: Unrecognized register name 't0'\n"),
        fails("add $t0, $t1, $zer", "Line 1: Unrecognized register name '$zer'\n"),
        fails("add $t0, $t1, $zeros", "Line 1: Unrecognized register name '$zeros'\n"),
        fails("jalr $ra, $t0\v", "Line 1: Unrecognized register name '$t0\v'\n"),
        ok("add $t0, $t1, $t2\r", "0CE8 "),
        fails("jalr $ra, $t0\xC4", "Line 1: Unrecognized register name '$t0\xC4'\n"),
        // Only letters fold: a byte that differs from a name's in bit 5
        // elsewhere is no match, in any operand.
        fails("add $t0, $t1, \x04t2", "Line 1: Unrecognized register name '\x04t2'\n"),
        fails("add $t0, $t\x11, $t2", "Line 1: Unrecognized register name '$t\x11'\n"),
        fails("jalr \x04ra, $t0", "Line 1: Unrecognized register name '\x04ra'\n"),
        // A register name where a value stands is a label's name.
        fails("addi $t0, $t1, $t2", "1: Unresolved reference to undefined label '$t2'.\n"),
        fails("lw $t0, $t1($t2)", "1: Unresolved reference to undefined label '$t1'.\n"),
    });
}

TEST(Encoder, ReportsTheFirstBadOperandInLookupOrder)
{
    expect_table({
        fails("add $x1, $y2, $z3", "Line 1: Unrecognized register name '$z3'\n"),
        fails("nand $x1, $y2, $t0", "Line 1: Unrecognized register name '$y2'\n"),
        fails("addi $x1, $y2, 99", "Line 1: Unrecognized register name '$y2'\n"),
        fails("addi $x1, $t0, 99", "Line 1: Unrecognized register name '$x1'\n"),
        fails("lw $x1, 99($y2)", "Line 1: Unrecognized register name '$y2'\n"),
        fails("sw $x1, 99($t0)", "Line 1: Unrecognized register name '$x1'\n"),
        fails("beq $x1, $y2, nowhere", "Line 1: Unrecognized register name '$y2'\n"),
        fails("jalr $x1, $y2", "Line 1: Unrecognized register name '$y2'\n"),
        fails("la $x1, nowhere", "Line 1: Unrecognized register name '$x1'\n"),
    });
}

TEST(Encoder, RefusesNumbersOutOfRange)
{
    const auto immediate = [](const std::string& value) {
        return "Line 1: Immediate value " + value + " out of range, 5-bits allowed\n";
    };
    const auto control = [](const std::string& value) {
        return "Line 1: Control code '" + value + "' out of range, must be 0-3, inclusive\n";
    };
    expect_table({
        fails("addi $t0, $t1, 32", immediate("32")),
        fails("addi $t0, $t1, 256", immediate("256")),
        fails("addi $t0, $t1, 300", immediate("300")),
        fails("lw $t0, 32($t1)", immediate("32")),
        fails("sw $t0, +40($t1)", immediate("40")),
        fails("beq $t0, $t1, 32", immediate("32")),
        fails("addi $t0, $t1, 2147483647", immediate("2147483647")),
        fails("addi $t0, $t1, 2147483648", immediate("2147483647")),
        fails("addi $t0, $t1, 999999999999999999999999999999", immediate("2147483647")),
        fails("addi $t0, $t1, -99999999999", immediate("-2147483648")),
        fails("addi $t0, $t1, -2147483649", immediate("-2147483648")),
        fails("spop 4", control("4")),
        fails("spop 256", control("256")),
        fails("spop -1", control("-1")),
        fails("spop 4294967296", control("2147483647")),
        fails("spop -4294967296", control("-2147483648")),
    });
}

TEST(DataDirectives, StoreValuesInTheirRanges)
{
    const std::string out_of_range = "Line 1: Data value out of range for the specified data type\n";
    expect_table({
        ok(".byte 127", "007F "),
        fails(".byte 128", out_of_range),
        ok(".byte -128", "FF80 "),
        fails(".byte -129", out_of_range),
        ok(".byte -3", "FFFD "),
        ok(".word 127", "007F "),
        fails(".word 128", out_of_range),
        ok(".word -1", "FFFF "),
        ok(".dw 32767", "7FFF "),
        fails(".dw 32768", out_of_range),
        ok(".dw -32768", "8000 "),
        fails(".dw -32769", out_of_range),
        ok(".dw 1000", "03E8 "),
        ok(".DW 5", "0005 "),
        ok(".WORD 5\n.Byte 6", "0005 0006 "),
        ok(".word abc", "0000 "),
        ok(".word 12abc", "000C "),
        ok(".word +7", "0007 "),
        ok(".word 0x10", "0000 "),
        fails(".dw 4294967296", out_of_range),
        fails(".dw -4294967297", out_of_range),
        fails(".dw 000000000000000000000000000065536", out_of_range),
        ok(".dw 000000000000000000000000000001", "0001 "),
        fails("\n\n\n.long 5", "Line 4: Unknown data type '.long'\n"),
        fails(".words 5", "Line 1: Unknown data type '.words'\n"),
        fails(". 5", "Line 1: Unknown data type '.'\n"),
        fails(".long 99999999999", "Line 1: Unknown data type '.long'\n"),
        fails(".wordword 5", "Line 1: Unknown data type '.wordword'\n"),
        fails(".d 5", "Line 1: Unknown data type '.d'\n"),
        ok(".dW 5\n.bYtE 6", "0005 0006 "),
        ok("a: .word 1\nb: .word 2\naddi $t0, $t0, b", "0001 0002 4CC1 "),
    });
}

TEST(Numbers, ConvertLikeAtoiWithoutOverflow)
{
    struct row {
        std::string_view text;
        std::int32_t value;
        bool out_of_32_bits;
    };
    const row rows[] = {
        {"0", 0, false},           {"12abc", 12, false},         {"  \t-5", -5, false},
        {"+7", 7, false},          {"-", 0, false},              {"+-3", 0, false},
        {"abc", 0, false},         {"", 0, false},               {"2147483647", 2147483647, false},
        {"-2147483648", INT32_MIN, false}, {"2147483648", INT32_MAX, true}, {"-2147483649", INT32_MIN, true},
        {"00000000000000000000000042", 42, false}, {"123456789012345678901234567890", INT32_MAX, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.text));
        converted_number n = convert_number(r.text);
        EXPECT_EQ(n.value, r.value);
        EXPECT_EQ(n.out_of_32_bits, r.out_of_32_bits);
    }
}
