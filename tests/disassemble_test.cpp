// The disassembler: every one of the 65,536 words survives the round trip
// through disassemble and assemble; the canonical forms, labels for branch
// targets and .dw for non-canonical words; its input syntax and errors.
#include <gtest/gtest.h>

#include <filesystem>

#include "disassemble/disassemble.h"
#include "harness.h"

namespace {

const std::string disassemble_binary = DISASSEMBLE_BINARY;

process_result run_disassemble(const std::vector<std::string>& args, const std::string& cwd)
{
    return run_process(disassemble_binary, args, cwd);
}

/// Disassembles `image`, assembles the result, and expects `image` back.
void expect_round_trip(const std::string& image)
{
    temp_dir dir;
    std::filesystem::create_directories(dir.file("in"));
    std::filesystem::create_directories(dir.file("out"));
    write_file(dir.file("in/prog.hex"), image);
    process_result listing = run_disassemble({"in/prog.hex"}, dir.path());
    ASSERT_EQ(listing.status, 0) << listing.err;
    EXPECT_EQ(listing.err, "");
    write_file(dir.file("out/prog.s"), listing.out);
    process_result assembled = run_assemble({"out/prog.s"}, dir.path());
    ASSERT_EQ(assembled.status, 0) << assembled.err;
    std::optional<std::string> again = read_file(dir.file("out/prog.hex"));
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(*again == image) << "the reassembled image differs";
}

std::vector<std::uint16_t> words_of(std::initializer_list<unsigned> values)
{
    std::vector<std::uint16_t> words;
    for (unsigned v : values)
        words.push_back(static_cast<std::uint16_t>(v));
    return words;
}

} // namespace

TEST(Disassembler, RoundTripsEveryWord)
{
    std::vector<unsigned> all;
    for (unsigned word = 0; word < 65536; ++word)
        all.push_back(word);
    expect_round_trip(hex_of(all));
}

TEST(Disassembler, RoundTripsTheWorkedExample)
{
    temp_dir dir;
    std::optional<std::string> source = read_file(std::string(SOURCE_ROOT) + "/examples/example.s");
    ASSERT_TRUE(source.has_value());
    write_file(dir.file("example.s"), *source);
    ASSERT_EQ(run_assemble({"example.s"}, dir.path()).status, 0);
    std::optional<std::string> image = read_file(dir.file("example.hex"));
    ASSERT_TRUE(image.has_value());
    expect_round_trip(*image);
}

TEST(Disassembler, PrintsCanonicalStatements)
{
    struct row {
        unsigned word;
        std::string statement;
    };
    const row rows[] = {
        {0x0000, "noop"},
        {0x0CE8, "add $t0, $t1, $t2"},
        {0x0CF8, ".dw 3320"},                 // add with bit 4 set
        {0x3FAE, "nand $ra, $sp, $pr"},
        {0x4605, "addi $a0, $zero, 5"},
        {0x467F, "addi $a0, $a0, -1"},
        {0x4670, "addi $a0, $a0, -16"},
        {0x65A4, "lw $v0, 4($sp)"},
        {0x739E, "lw $s0, -2($k0)"},
        {0x9FA0, "sw $ra, 0($sp)"},
        {0xA01F, "beq $zero, $zero, -1"},     // its target, 100, lies outside the program
        {0xDE20, "jalr $ra, $at"},
        {0xDE21, ".dw -8671"},                // jalr with a low field
        {0xE000, "halt"},
        {0xE003, "spop 3"},
        {0xE004, ".dw -8188"},                // spop with bit 2 set
        {0xFFFD, ".dw -3"},
        {0xFFFF, ".dw -1"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.statement);
        // At address 100 of a 1-word program every branch target is outside.
        EXPECT_EQ(statement_for(static_cast<std::uint16_t>(r.word), 100, 1), r.statement);
    }
}

TEST(Disassembler, NamesBranchTargetsInsideTheProgram)
{
    // 0: beq to 2 (offset 1); 1: beq to 0 (offset -2); 2: beq to 18 (outside);
    // 3: beq with offset -16 (kept as a number even though 3 - 15 < 0).
    const std::string listing = disassemble_words(words_of({0xACC1, 0xACDE, 0xACCF, 0xACD0}));
    EXPECT_EQ(listing,
              "L0000:\n"
              "        beq $t0, $t0, L0002     ; 0000: ACC1\n"
              "        beq $t0, $t0, L0000     ; 0001: ACDE\n"
              "L0002:\n"
              "        beq $t0, $t0, 15        ; 0002: ACCF\n"
              "        beq $t0, $t0, -16       ; 0003: ACD0\n");
    // A branch to one past the last word names no label (none could stand
    // there) and still reassembles to itself.
    EXPECT_EQ(disassemble_words(words_of({0xE000, 0xACC0})),
              "        halt                    ; 0000: E000\n"
              "        beq $t0, $t0, 0         ; 0001: ACC0\n");
    expect_round_trip("E000 ACC0 ");
    EXPECT_EQ(disassemble_words(words_of({0x1234})), "        .dw 4660                ; 0000: 1234\n");
    EXPECT_EQ(disassemble_words({}), "");
}

TEST(Disassembler, ReadsHexImagesAndReportsBadWords)
{
    struct row {
        std::string image;
        int status;
        std::string out;
        std::string err;
    };
    const std::string halt_line = "        halt                    ; 0000: E000\n";
    const std::string bad = "' is not a hexadecimal word of 1 to 4 digits\n";
    const row rows[] = {
        {"E000 ", 0, halt_line, ""},
        {"e000\n", 0, halt_line, ""},
        {"  \tE000\r\n\n", 0, halt_line, ""},
        {"E001\t0", 0, "        spop 1                  ; 0000: E001\n        noop                    ; 0001: 0000\n", ""},
        {"5 ", 0, "        add $zero, $zero, $a2   ; 0000: 0005\n", ""},
        // A statement as long as the column keeps one space before the ';'.
        {"2000 ", 0, "        nand $zero, $zero, $zero ; 0000: 2000\n", ""},
        {"", 0, "", ""},
        {"E000 12345 ", 1, "", "Word 2: '12345" + bad},
        {"G ", 1, "", "Word 1: 'G" + bad},
        {"0000 0x12", 1, "", "Word 2: '0x12" + bad},
        {"00,1", 1, "", "Word 1: '00,1" + bad},
        {"00000", 1, "", "Word 1: '00000" + bad},
        {"E000 -1", 1, "", "Word 2: '-1" + bad},
        {std::string("E01 \v\0\0\xC3 ", 10), 1, "", std::string("Word 2: '\0\0\xC3", 12) + bad},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.image.substr(0, 40));
        temp_dir dir;
        write_file(dir.file("prog.hex"), r.image);
        process_result result = run_disassemble({"prog.hex"}, dir.path());
        EXPECT_EQ(result.status, r.status);
        EXPECT_EQ(result.out, r.out);
        EXPECT_EQ(result.err, r.err);
    }
}

TEST(Disassembler, ReportsAFullStandardOutput)
{
    temp_dir dir;
    write_file(dir.file("prog.hex"), "E000 ");
    // Run through a shell so that standard output is the full device.
    process_result result =
        run_process("/bin/sh", {"-c", "exec \"$0\" prog.hex >/dev/full", disassemble_binary}, dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Could not write to standard output.\n");
}

TEST(Disassembler, RefusesBadCommandLinesAndOversizedImages)
{
    const std::string usage = "Usage: ./disassemble file.hex\n\tPrints the assembly source of file.hex\n";
    temp_dir dir;
    std::string too_many;
    for (int i = 0; i <= 65536; ++i)
        too_many += "0000 ";
    write_file(dir.file("big.hex"), too_many);
    const std::pair<std::vector<std::string>, std::string> rows[] = {
        {{}, usage},
        {{"a.hex", "b.hex"}, usage},
        {{"missing.hex"}, "File missing.hex not found or could not be opened.\n"},
        {{"."}, "File . not found or could not be opened.\n"},
        {{"big.hex"}, "Word 65537: Program does not fit in memory of 65536 words\n"},
    };
    for (const auto& [args, error] : rows) {
        SCOPED_TRACE(error);
        process_result result = run_disassemble(args, dir.path());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, error);
    }
}
