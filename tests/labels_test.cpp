// Labels and references: backward and forward references of each kind,
// their ranges and messages, completion order, the end-of-run report, the
// load-address sequence, long names, la with $zero, and programs that fill
// all of memory.
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "common/state.h"
#include "driver/driver.h"
#include "harness.h"
#include "labels/labels.h"

namespace {

std::string repeat(const std::string& line, std::size_t times)
{
    std::string text;
    text.reserve(line.size() * times);
    for (std::size_t i = 0; i < times; ++i)
        text += line;
    return text;
}

std::string noops(std::size_t n) { return repeat("noop\n", n); }
std::string zero_words(std::size_t n) { return repeat("0000 ", n); }

std::string branch_message(int reference_line, const std::string& name, int definition_line)
{
    return "Line " + std::to_string(reference_line) + ": Reference to label '" + name + "' on line "
           + std::to_string(definition_line) + " is too far away for branch\n";
}

std::string address_message(int reference_line, const std::string& name, int definition_line)
{
    return "Line " + std::to_string(reference_line) + ": Reference to label '" + name + "' on line "
           + std::to_string(definition_line) + " has too large an address\n";
}

std::string unresolved(int line, const std::string& name)
{
    return std::to_string(line) + ": Unresolved reference to undefined label '" + name + "'.\n";
}

const std::string too_big = "Program does not fit in memory of 65536 words\n";

} // namespace

TEST(Labels, AssembleTheWorkedExample)
{
    std::optional<std::string> source = read_file(std::string(SOURCE_ROOT) + "/examples/example.s");
    ASSERT_TRUE(source.has_value());
    expect_table({ok(*source, "5C00 4603 0663 0663 0663 4660 6C60 6E19 10C7 3307 5526 9462 AC02 ACD8 0000 DF00 "
                              "E001 5C00 4E00 0EE7 0EE7 0EE7 4EE6 E000 000C FFFD 03E8 ")});
}

TEST(Labels, CompleteBranchesInRange)
{
    expect_table({
        ok("loop: beq $t0, $t1, done\ndone: halt", "ACE0 E000 "),
        // Backward: offset -15 is the farthest accepted, -16 is refused.
        ok("top: " + noops(14) + "beq $t0, $t0, top", zero_words(14) + "ACD1 "),
        fails("top: noop\n" + noops(14) + "beq $t0, $t0, top", branch_message(16, "top", 1)),
        ok("self: beq $t0, $t0, self", "ACDF "),
        // Forward: distance 15 is the farthest accepted, 16 is refused at the
        // definition, naming the branch's line first.
        ok("beq $t0, $t0, far\n" + noops(15) + "far: halt", "ACCF " + zero_words(15) + "E000 "),
        fails("beq $t0, $t0, far\n" + noops(16) + "far: halt", branch_message(1, "far", 18)),
        fails("beq $t0, $t0, far\n" + noops(400) + "far: halt", branch_message(1, "far", 402)),
        ok("beq $t0, $t0, next\nnext: halt", "ACC0 E000 "),
    });
}

TEST(Labels, CompletePlainReferencesUpToAddress31)
{
    expect_table({
        ok(noops(31) + "L: addi $t0, $t0, L", zero_words(31) + "4CDF "),
        fails(noops(32) + "L: addi $t0, $t0, L", address_message(33, "L", 33)),
        ok("lw $t0, L($zero)\n" + noops(30) + "L: .dw 9", "6C1F " + zero_words(30) + "0009 "),
        fails("lw $t0, L($zero)\n" + noops(31) + "L: .dw 9", address_message(1, "L", 33)),
        fails(noops(40) + "sw $t0, L($zero)\nL: halt", address_message(41, "L", 42)),
        ok("L: .dw 3\nsw $a1, L($a2)", "0003 88A0 "),
    });
}

TEST(Labels, CompleteEveryPendingReferenceInOrder)
{
    expect_table({
        ok("beq $t0, $t0, L\naddi $t1, $t1, L\nlw $t2, L($zero)\nla $a0, L\nL: halt",
           "ACC8 4EE9 7009 5C00 4601 0663 0663 0663 4661 E000 "),
        // The first failing reference, in order of reference, is reported.
        fails("beq $t0, $t0, L\nbeq $t0, $t0, L\n" + noops(15) + "L: halt", branch_message(1, "L", 18)),
        fails("addi $t0, $t0, L\nbeq $t0, $t0, L\n" + noops(16) + "L: halt", branch_message(2, "L", 19)),
        fails("addi $t0, $t0, L\nbeq $t0, $t0, L\n" + noops(30) + "L: halt", address_message(1, "L", 33)),
        // A label defined twice keeps its first address.
        ok("L: noop\nbeq $t0, $t0, L\nL: noop\nbeq $t0, $t0, L", "0000 ACDE 0000 ACDC "),
        ok("addi $t0, $t0, L\nL: noop\nL: noop\naddi $t0, $t0, L", "4CC1 0000 0000 4CC1 "),
        // A lone ':' defines the empty name; labels alone on their lines
        // share the next word's address.
        ok(": halt", "E000 "),
        ok("noop\na:\nb:\n; c\nhalt\naddi $t0, $t0, a\naddi $t0, $t0, b", "0000 E000 4CC1 4CC1 "),
        ok("   spaced: addi $t0, $t0, spaced", "4CC0 "),
        fails("x:: addi $t0, $t0, x", "Line 1: Malformed instruction or incorrect number of arguments\n"),
    });
}

TEST(Labels, KeepTheFirstAddressOfALabelDefinedAgainMuchLater)
{
    // More than 4,096 other labels between the two definitions, so that the
    // first is no longer among the most recent ones when the second comes.
    auto others = [](const std::string& prefix, int count) {
        std::string lines;
        for (int i = 0; i < count; ++i)
            lines += prefix + std::to_string(i) + ":\n";
        return lines;
    };
    expect_table({
        ok("L: noop\n" + others("M", 5000) + "L: halt\naddi $t0, $t0, L", "0000 E000 4CC0 "),
        ok("L: noop\n" + others("M", 5000) + "L: halt\n" + others("N", 9000) + "addi $t0, $t0, L\nbeq $t0, $t0, L",
           "0000 E000 4CC0 ACDC "),
        ok(others("M", 4095) + "L: noop\nL: halt\n" + others("N", 5000) + "addi $t0, $t0, L", "0000 E000 4CC0 "),
        ok("addi $t0, $t0, L\n" + others("M", 5000) + "L: noop\n" + others("N", 5000) + "L: halt\naddi $t1, $t1, L",
           "4CC1 0000 E000 4EE1 "),
    });
}

TEST(Labels, CompleteManyPendingNamesInAnyOrder)
{
    // 2,000 names are pending at once and are defined in a scrambled order, so
    // that names leave the table of pending names from everywhere in it;
    // every one must still be found. All labels stand at address 12,000.
    const int count = 2000;
    std::string references;
    std::string words;
    for (int i = 0; i < count; ++i) {
        references += "la $t0, N" + std::to_string(i) + "\n";
        words += "5C0E 4C1C 0CC6 0CC6 0CC6 4CC0 ";
    }
    auto definitions = [&](int left_out) {
        std::string lines;
        for (int i = 0; i < count; ++i)
            if (int name = (i * 7 + 3) % count; name != left_out)
                lines += "N" + std::to_string(name) + ":\n";
        return lines;
    };
    const std::string fill = repeat(".dw 0\n", 12000 - 6 * count);
    expect_table({
        ok(references + fill + definitions(-1), words + zero_words(12000 - 6 * count)),
        fails(references + fill + definitions(1234), unresolved(1235, "N1234")),
        fails(references + fill + definitions(0), unresolved(1, "N0")),
    });
}

TEST(Labels, ReportTheEarliestReferenceLeftPending)
{
    expect_table({
        fails("beq $t0, $t0, nowhere", unresolved(1, "nowhere")),
        fails("halt\nbeq $t0, $t0, first\nbeq $t0, $t0, second", unresolved(2, "first")),
        fails("loop: halt\nbeq $t0, $t0, LOOP", unresolved(2, "LOOP")),
        // A pending reference matches its label exactly, as a backward one does.
        fails("beq $t0, $t0, LOOP\nloop: halt", unresolved(1, "LOOP")),
        // Removing a reference from the middle keeps the others' order.
        fails("addi $t0, $t0, a\naddi $t0, $t0, b\naddi $t0, $t0, c\nb: halt", unresolved(1, "a")),
        fails("addi $t0, $t0, a\naddi $t0, $t0, b\naddi $t0, $t0, c\na: halt", unresolved(2, "b")),
        fails("la $t0, a\naddi $t0, $t0, b\nla $t1, a\na:", unresolved(2, "b")),
        ok("addi $t0, $t0, a b\na: halt\n", "4CC1 E000 "),
    });
}

TEST(LoadAddress, WritesTheSixWordSequence)
{
    expect_table({
        ok("L: la $t0, L", "5C00 4C00 0CC6 0CC6 0CC6 4CC0 "),
        ok("la $t0, L\nL: halt", "5C00 4C00 0CC6 0CC6 0CC6 4CC6 E000 "),
        ok(repeat(".dw 0\n", 291) + "L: la $t0, L", zero_words(291) + "5C01 4C04 0CC6 0CC6 0CC6 4CC3 "),
        ok("la $t0, L\n" + repeat(".dw 0\n", 285) + "L: halt",
           "5C01 4C04 0CC6 0CC6 0CC6 4CC3 " + zero_words(285) + "E000 "),
        ok(repeat(".dw 0\n", 291) + "L: la $pr, L", zero_words(291) + "5C01 5C04 1DCE 1DCE 1DCE 5DC3 "),
        ok(repeat(".dw 0\n", 4095) + "L: la $ra, L", zero_words(4095) + "5C0F 5E1F 1FEF 1FEF 1FEF 5FE7 "),
        ok(repeat(".dw 0\n", 4096) + "L: la $t0, L", zero_words(4096) + "5C00 4C00 0CC6 0CC6 0CC6 4CC0 "),
        // $zero is loaded like any other register, with no range limit.
        ok("L: la $zero, L", "5C00 4000 0000 0000 0000 4000 "),
        ok("la $zero, L\n" + repeat(".dw 0\n", 34) + "L: halt",
           "5C00 4005 0000 0000 0000 4000 " + zero_words(34) + "E000 "),
        ok("LA $T0, L\nL:", "5C00 4C00 0CC6 0CC6 0CC6 4CC6 "),
    });
}

TEST(Labels, KeepLongNamesWhole)
{
    const std::string name(100, 'n');
    const std::string other = std::string(65, 'n') + "x";
    expect_table({
        ok(name + ": addi $t0, $t0, " + name, "4CC0 "),
        fails(name + ": addi $t0, $t0, " + name + "x", unresolved(1, name + "x")),
        fails(std::string(65, 'n') + ": halt\nbeq $t0, $t0, " + other, unresolved(2, other)),
        ok("beq $t0, $t0, " + std::string(5000, 'q') + "\n" + std::string(5000, 'q') + ": halt", "ACC0 E000 "),
    });
}

TEST(Labels, FillAllOfMemoryAndNoMore)
{
    expect_table({
        ok(noops(65536), zero_words(65536)),
        fails(noops(65536) + "halt", "Line 65537: " + too_big),
        fails(noops(65536) + ".dw 1", "Line 65537: " + too_big),
        // The last address takes a word like any other.
        ok(noops(65535) + ".dw -2\nafter:\n; a label and a comment after a full memory",
           zero_words(65535) + "FFFE "),
        // Operands are checked before room; a label operand is not looked up.
        fails(noops(65536) + "add $t0, $t1, $bad", "Line 65537: Unrecognized register name '$bad'\n"),
        fails(noops(65536) + "addi $t0, $t1, 99", "Line 65537: Immediate value 99 out of range, 5-bits allowed\n"),
        fails(noops(65536) + ".long 1", "Line 65537: Unknown data type '.long'\n"),
        fails(noops(65536) + "beq $t0, $t0, nowhere", "Line 65537: " + too_big),
        // la needs six words: from 65,530 it fits, from 65,531 it does not.
        ok(noops(65530) + "L: la $t0, L", zero_words(65530) + "5C0F 4C1F 0CC6 0CC6 0CC6 4CC2 "),
        fails(noops(65531) + "L: la $t0, L", "Line 65532: " + too_big),
        fails(noops(65531) + "la $bad, L", "Line 65532: Unrecognized register name '$bad'\n"),
        // A label after the last word takes address 65,536.
        ok(noops(65535) + "beq $t0, $t0, end\nend:", zero_words(65535) + "ACC0 "),
        fails("addi $t0, $t0, end\n" + noops(65535) + "end:", address_message(1, "end", 65537)),
        ok(noops(65530) + "la $t1, end\nend:", zero_words(65530) + "5C00 4E00 0EE7 0EE7 0EE7 4EE0 "),
        // A branch far back is a plain distance, never wrapped.
        fails("top: " + noops(40000) + "beq $t0, $t0, top", branch_message(40001, "top", 1)),
    });
}

TEST(Labels, HandBackPendingReferencesInTheOrderMade)
{
    // The label table alone, without the encoder: a definition hands back
    // exactly its name's pending references, in the order they were made,
    // and they are pending no more; the first definition stands.
    reset_assembler();
    struct made {
        std::string name;
        label_reference reference;
    };
    const std::vector<made> references = {
        {"a", {reference_kind::plain, 0, 0x4000, 0}},
        {"b", {reference_kind::branch, 1, 0xA000, 0}},
        {"a", {reference_kind::load_address, 2, 0, 6}},
        {"a", {reference_kind::branch, 8, 0xA000, 0}},
    };
    for (std::size_t i = 0; i < references.size(); ++i) {
        line_number = static_cast<std::int64_t>(i) + 1;
        EXPECT_FALSE(reference_label(references[i].name, references[i].reference).has_value()) << i;
    }
    location_counter = 9;
    line_number = 10;
    std::vector<std::tuple<reference_kind, std::uint32_t, std::int64_t>> handed_back;
    for (const pending_ref& pending : define_label("a"))
        handed_back.emplace_back(pending.reference.kind, pending.reference.address, pending.line);
    const std::vector<std::tuple<reference_kind, std::uint32_t, std::int64_t>> expected = {
        {reference_kind::plain, 0, 1}, {reference_kind::load_address, 2, 3}, {reference_kind::branch, 8, 4}};
    EXPECT_EQ(handed_back, expected);

    const std::optional<unresolved_reference> left = first_pending_reference();
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(left->line, 2);
    EXPECT_EQ(left->name, "b");

    location_counter = 12;
    line_number = 11;
    const pending_refs again = define_label("a"); // defined before: nothing is pending for it
    EXPECT_TRUE(again.begin() == again.end());
    const std::optional<label_info> a = reference_label("a", {reference_kind::plain, 12, 0x4000, 0});
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->address, 9u);
    EXPECT_EQ(a->line, 10);
    reset_assembler();
}
