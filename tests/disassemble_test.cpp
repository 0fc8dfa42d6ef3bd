// The disassembler: every one of the 65,536 words survives the round trip
// through disassemble and assemble, from every image format; the canonical
// forms, labels for branch targets and .dw for non-canonical words; its
// input syntax, options, errors and limits.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "common/fatal.h"
#include "disassemble/disassemble.h"
#include "disassemble/read_image.h"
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

std::string repeated(const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i)
        all += text;
    return all;
}

const std::string usage = "Usage: ./disassemble [-f FORMAT] file.hex\n"
                          "\tPrints the assembly source of file.hex\n"
                          "\tFORMAT: hex, logisim, readmemh, mif, coe or bin; told from the first line when not given "
                          "(bin needs -f)\n"
                          "\t--help prints this text, --version the version\n";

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

TEST(Disassembler, TheCacheMakesWhatAFullDisassemblyMakesAsWordsChange)
{
    // Each step's words, as an edited source would give them: a word
    // changed; a branch that comes to name L0000 while L0003 goes; the same
    // words again; a word added, which brings L0004 inside; none; one.
    const std::vector<std::vector<std::uint16_t>> steps = {
        {0xE000, 0x1234, 0xACC0, 0x0CE8},
        {0xE000, 0x4CFF, 0xACC0, 0x0CE8},
        {0xE000, 0xACDE, 0xACC1, 0x0CE8},
        {0xE000, 0xACDE, 0xACC1, 0x0CE8},
        {0xE000, 0xACDE, 0xACC1, 0x0CE8, 0x1234},
        {},
        {0xACC0},
    };
    const std::vector<std::string> labels = {"L0003:", "L0003:", "L0000:", "L0000:", "L0004:", "", ""};
    disassembly_cache cache;
    for (std::size_t step = 0; step < steps.size(); ++step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(cache.disassemble(steps[step]), disassemble_words(steps[step]));
        EXPECT_NE(cache.disassemble(steps[step]).find(labels[step]), std::string::npos);
    }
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
        // Bytes outside printable ASCII are quoted as \xNN.
        {std::string("E01 \v\0\0\xC3 ", 10), 1, "", "Word 2: '\\x00\\x00\\xC3" + bad},
        {"E000 \x7F~\x1B ", 1, "", "Word 2: '\\x7F~\\x1B" + bad},
        // At most 32 bytes are quoted, and "..." marks a cut quote.
        {std::string(32, 'g'), 1, "", "Word 1: '" + std::string(32, 'g') + bad},
        {"0 " + std::string(33, 'g') + " 0", 1, "", "Word 2: '" + std::string(32, 'g') + "..." + bad},
        {std::string(100000, '\0'), 1, "", "Word 1: '" + repeated("\\x00", 32) + "..." + bad},
        // A hex file has no first line of another format.
        {"v2.0 ", 1, "", "Word 1: 'v2.0" + bad},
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
    temp_dir dir;
    std::string too_many;
    for (int i = 0; i <= 65536; ++i)
        too_many += "0000 ";
    write_file(dir.file("big.hex"), too_many);
    write_file(dir.file("-x"), "E000");
    const std::pair<std::vector<std::string>, std::string> rows[] = {
        {{}, usage},
        {{"a.hex", "b.hex"}, usage},
        {{"-f", "hex"}, usage},
        {{"-f", "hex", "a.hex", "b.hex"}, usage},
        {{"missing.hex"}, "File missing.hex not found or could not be opened.\n"},
        {{"."}, "File . not found or could not be opened.\n"},
        {{"-f", "bin", "missing.hex"}, "File missing.hex not found or could not be opened.\n"},
        {{"big.hex"}, "Word 65537: Program does not fit in memory of 65536 words\n"},
        {{"-f", "readmemh", "big.hex"}, "Word 65537: Program does not fit in memory of 65536 words\n"},
        {{"-f", "hex", "big.hex", "-f", "hex"}, "Option -f given more than once\n" + usage},
        {{"-f", "text", "big.hex"}, "Unknown image format 'text'\n" + usage},
        {{"-f", "HEX", "big.hex"}, "Unknown image format 'HEX'\n" + usage},
        {{"big.hex", "-f"}, "Option -f needs a value\n" + usage},
        {{"-f", "", "big.hex"}, "Option -f needs a value\n" + usage},
        {{"-l", "big.hex"}, "Unknown option '-l'\n" + usage},
    };
    for (const auto& [args, error] : rows) {
        SCOPED_TRACE(error);
        process_result result = run_disassemble(args, dir.path());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, error);
    }
}

TEST(Disassembler, PrintsHelpAndVersionAndTakesOptionsAnywhere)
{
    temp_dir dir;
    write_file(dir.file("-x"), "E000");
    write_file(dir.file("prog.img"), "v2.0 raw\n3*E000\n");
    const std::string halt = "        halt                    ; 0000: E000\n";
    const std::string three_halts = halt + "        halt                    ; 0001: E000\n"
                                    + "        halt                    ; 0002: E000\n";
    struct row {
        std::vector<std::string> args;
        int status;
        std::string out;
        std::string err;
    };
    const row rows[] = {
        {{"--help"}, 0, usage, ""},
        {{"--version"}, 0, "disassemble 1.0\n", ""},
        {{"prog.img", "--help"}, 0, usage, ""},
        // With one argument, any other name is a file.
        {{"-x"}, 0, halt, ""},
        {{"--", "-x"}, 0, halt, ""},
        {{"-f", "hex", "--", "-x"}, 0, halt, ""},
        {{"-x", "-f", "hex"}, 1, "", "Unknown option '-x'\n" + usage},
        {{"prog.img", "-f", "logisim"}, 0, three_halts, ""},
        {{"-f", "logisim", "prog.img"}, 0, three_halts, ""},
        {{"-f", "hex", "prog.img"}, 1, "", "Word 1: 'v2.0' is not a hexadecimal word of 1 to 4 digits\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.args.front() + " " + r.args.back());
        process_result result = run_disassemble(r.args, dir.path());
        EXPECT_EQ(result.status, r.status);
        EXPECT_EQ(result.out, r.out);
        EXPECT_EQ(result.err, r.err);
    }
}

// Every example, and 1,000 random words, written in each format by
// assemble, disassembled (the format told from the file, and named with
// -f) and assembled again in that format: the same file comes back.
TEST(Disassembler, RoundTripsEveryFormat)
{
    std::vector<std::pair<std::string, std::string>> programs;
    for (const char* name : {"example", "memory", "subroutine", "sum", "walk"}) {
        std::optional<std::string> source = read_file(std::string(SOURCE_ROOT) + "/examples/" + name + ".s");
        ASSERT_TRUE(source.has_value()) << name;
        programs.emplace_back(name, *source);
    }
    std::mt19937 generator(17);
    std::uniform_int_distribution<int> word(-32768, 32767);
    std::string random_source;
    for (int i = 0; i < 1000; ++i)
        random_source += ".dw " + std::to_string(word(generator)) + "\n";
    programs.emplace_back("random", random_source);
    programs.emplace_back("empty", "");
    for (const char* format : {"hex", "logisim", "readmemh", "mif", "coe", "bin"}) {
        for (const auto& [name, source] : programs) {
            SCOPED_TRACE(std::string(format) + " " + name);
            temp_dir dir;
            write_file(dir.file("prog.s"), source);
            ASSERT_EQ(run_assemble({"-f", format, "-o", "prog.img", "prog.s"}, dir.path()).status, 0);
            process_result named = run_disassemble({"-f", format, "prog.img"}, dir.path());
            ASSERT_EQ(named.status, 0) << named.err;
            EXPECT_EQ(named.err, "");
            if (std::string(format) != "bin") {
                process_result told = run_disassemble({"prog.img"}, dir.path());
                EXPECT_EQ(told.status, 0) << told.err;
                EXPECT_TRUE(told.out == named.out) << "the format told from the file reads other words";
            }
            write_file(dir.file("back.s"), named.out);
            ASSERT_EQ(run_assemble({"-f", format, "-o", "back.img", "back.s"}, dir.path()).status, 0);
            EXPECT_TRUE(read_file(dir.file("back.img")) == read_file(dir.file("prog.img")))
                << "the image assembled again differs";
        }
    }
}

// What each reader takes beyond what assemble writes, and its messages.
TEST(Disassembler, ReadsEachFormatsSyntaxAndReportsItsFaults)
{
    struct row {
        std::optional<image_format> format; // none: told from the first line
        std::string text;
        std::vector<std::uint16_t> words;
        std::string error;
    };
    const auto told = std::nullopt;
    const std::string not_a_word = "' is not a hexadecimal word of 1 to 4 digits\n";
    const std::string fit = "Word 65537: Program does not fit in memory of 65536 words\n";
    const std::string mif_head = "WIDTH=16;\nDEPTH=4;\nADDRESS_RADIX=HEX;\nDATA_RADIX=HEX;\nCONTENT BEGIN\n";
    const std::string coe_head = "memory_initialization_radix=16;\nmemory_initialization_vector=\n";
    auto coe_words = [](int count) {
        std::string words = "0";
        for (int i = 1; i < count; ++i)
            words += ",0";
        return words;
    };
    const row rows[] = {
        // readmemh: @address moves the next word; words skipped hold 0.
        {told, "@0000\n1\n2\n", {1, 2}, ""},
        {told, "@2 7 @0 5", {5, 0, 7}, ""},
        {told, "1 2 3 @1 9", {1, 9, 3}, ""},
        {told, "@FFFF 1", std::vector<std::uint16_t>(65535, 0), ""}, // the last word checked below
        {told, "@0000", {}, ""},
        {image_format::readmemh, "@00000001 A", {0, 10}, ""},
        {told, "@FFFF 1 2", {}, "Word 2: Program does not fit in memory of 65536 words\n"},
        {told, "0\n@10000 1", {}, "Line 2: '@10000' is not an address from @0 to @FFFF\n"},
        {told, "@100000000 1", {}, "Line 1: '@100000000' is not an address from @0 to @FFFF\n"},
        {told, "@ 1", {}, "Line 1: '@' is not an address from @0 to @FFFF\n"},
        {told, "@0x1 1", {}, "Line 1: '@0x1' is not an address from @0 to @FFFF\n"},
        {image_format::hex, "@0000 1", {}, "Word 1: '@0000" + not_a_word},
        // logisim: runs N*word, comments.
        {told, "v2.0 raw\n1 2*3 # a comment 4\n0*0\n", {}, "Word 4: '0*0' is not a run COUNT*WORD of hexadecimal words of 1 to 4 digits\n"},
        {told, "v2.0 raw\n1 2*3 # a comment 4\n10*ffff\n", {1, 3, 3, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF}, ""},
        {told, "v2.0 raw\n", {}, ""},
        {told, "v2.0 raw\n65536*1\n", std::vector<std::uint16_t>(65536, 1), ""},
        {told, "v2.0 raw\n65535*1 2*1\n", {}, fit},
        {told, "v2.0 raw\n4294967295*1\n", {}, fit},
        {told, "v2.0 raw\n1 x*1\n", {}, "Word 2: 'x*1' is not a run COUNT*WORD of hexadecimal words of 1 to 4 digits\n"},
        {told, "v2.0 raw\n1 2*10000\n", {}, "Word 2: '2*10000' is not a run COUNT*WORD of hexadecimal words of 1 to 4 digits\n"},
        {told, "v2.0 raw\n1 G\n", {}, "Word 2: 'G" + not_a_word},
        {image_format::logisim, "v2.0 cooked\n1\n", {}, "Line 1: expected v2.0 raw, found 'cooked'\n"},
        {image_format::logisim, "1 2\n", {}, "Line 1: expected v2.0 raw, found '1'\n"},
        // mif: settings in any order and case, comments, ranges, several
        // words for one address, addresses left out.
        {told, mif_head + "0 : 1;\n3 : 4;\nEND;\n", {1, 0, 0, 4}, ""},
        {told, "depth = 3; -- three words\nwidth=16;\ncontent begin\n [0..2] : ABCD;\nend;\n", {0xABCD, 0xABCD, 0xABCD}, ""},
        {told, "DEPTH=5;WIDTH=16;CONTENT BEGIN [0..4] : 1 2; END;", {1, 2, 1, 2, 1}, ""},
        {told, "DEPTH=5;WIDTH=16;CONTENT BEGIN 1 : 7 8 9; END;", {0, 7, 8, 9, 0}, ""},
        {told, "DEPTH=65536;WIDTH=16;CONTENT BEGIN END;", std::vector<std::uint16_t>(65536, 0), ""},
        {told, "DEPTH=65537;WIDTH=16;CONTENT BEGIN END;", {}, "Line 1: DEPTH '65537' is more than the 65536 words of memory\n"},
        {told, "WIDTH=16;\nDEPTH=99999999999;\n", {}, "Line 2: DEPTH '99999999999' is more than the 65536 words of memory\n"},
        {told, "DEPTH=0;WIDTH=16;CONTENT BEGIN END;", {}, "Line 1: DEPTH '0' is not a number of words\n"},
        {told, "WIDTH=8;\nDEPTH=1;\n", {}, "Line 1: WIDTH '8' is not 16, the bits of a word\n"},
        {told, mif_head + "0 : 1;\n4 : 4;\nEND;\n", {}, "Line 7: '4' is not an address below DEPTH\n"},
        {told, mif_head + "100000000 : 4;\nEND;\n", {}, "Line 6: '100000000' is not an address below DEPTH\n"},
        {told, mif_head + "[0..100000002] : 4;\nEND;\n", {}, "Line 6: '100000002' is not an address below DEPTH\n"},
        {told, mif_head + "3 : 1 2;\nEND;\n", {}, "Line 6: '2' is a word past DEPTH or past its range\n"},
        {told, mif_head + "[0..1] : 1 2 3;\nEND;\n", {}, "Line 6: '3' is a word past DEPTH or past its range\n"},
        {told, mif_head + "[2..1] : 1;\nEND;\n", {}, "Line 6: expected an address range first..last, found '2..1'\n"},
        {told, mif_head + "0 : 12345;\nEND;\n", {}, "Word 1: '12345" + not_a_word},
        {told, mif_head + "0 : ;\nEND;\n", {}, "Line 7: expected a word, found 'END'\n"},
        {told, mif_head + "0 : 1;\n", {}, "Line 7: expected END, found the end of the file\n"},
        {told, mif_head + "0 = 1;\nEND;\n", {}, "Line 6: expected :, found '='\n"},
        {told, "WIDTH=16;\nDEPTH=1;\nDATA_RADIX=DEC;\n", {}, "Line 3: radix 'DEC' is not HEX\n"},
        {told, "WIDTH=16;\nDEPTH=1;\nCOLOUR=RED;\n", {}, "Line 3: expected WIDTH, DEPTH, ADDRESS_RADIX, DATA_RADIX or CONTENT, found 'COLOUR'\n"},
        {told, "WIDTH=16;\nCONTENT BEGIN\n", {}, "Line 2: expected WIDTH and DEPTH before CONTENT, found 'CONTENT'\n"},
        {image_format::mif, "1 2 3", {}, "Line 1: expected WIDTH, DEPTH, ADDRESS_RADIX, DATA_RADIX or CONTENT, found '1'\n"},
        // coe: commas or white space between words, any case of the keys.
        {told, coe_head + "1,\n2 3,FFFF;\n", {1, 2, 3, 0xFFFF}, ""},
        {told, "MEMORY_INITIALIZATION_RADIX = 16 ;\nMemory_Initialization_Vector = 0 ;", {0}, ""},
        {told, "memory_initialization_radix=10;\n", {}, "Line 1: radix '10' is not 16\n"},
        {told, coe_head + "1,\n2,\n", {}, "Line 5: expected ; after the last word, found the end of the file\n"},
        // As many words as memory holds, and one more.
        {told, coe_head + coe_words(65536) + ";\n", std::vector<std::uint16_t>(65536, 0), ""},
        {told, coe_head + coe_words(65537) + ";\n", {}, fit},
        {told, coe_head + "1,\nxyz;\n", {}, "Word 2: 'xyz" + not_a_word},
        {told, "memory_initialization_radix=16;\nvector=1;\n", {}, "Line 2: expected memory_initialization_vector, found 'vector'\n"},
        // bin: two bytes a word.
        {image_format::bin, std::string("\xE0\x00\x00\x01", 4), {0xE000, 1}, ""},
        {image_format::bin, "", {}, ""},
        {image_format::bin, std::string(131072, '\xFF'), std::vector<std::uint16_t>(65536, 0xFFFF), ""},
        {image_format::bin, std::string(131073, '\xFF'), {}, fit},
        {image_format::bin, std::string("\xE0\x00\x01", 3), {}, "Word 2: the image ends after half a word (an odd number of bytes)\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text.substr(0, 60));
        std::vector<std::uint16_t> words;
        std::string error;
        try {
            words = read_image_text(r.text, r.format);
        } catch (const assembly_error& e) {
            error = e.message();
        }
        EXPECT_EQ(error, r.error);
        if (r.error.empty() && r.text == "@FFFF 1") {
            ASSERT_EQ(words.size(), 65536u);
            EXPECT_EQ(words.back(), 1);
            words.pop_back();
        }
        EXPECT_TRUE(words == r.words) << words.size() << " words";
    }
}

// An endless or huge input ends at once with one line, in a memory limit
// far below the input's size: the file is read in blocks, and reading
// stops at the first fault or at word 65,537. A full image of 65,536 words
// disassembles in the same limit.
TEST(Disassembler, EndsHugeAndEndlessInputsInLittleMemory)
{
    temp_dir dir;
    {
        std::FILE* f = std::fopen(dir.file("sparse.img").c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fclose(f);
    }
    std::filesystem::resize_file(dir.file("sparse.img"), std::uintmax_t{1} << 30);
    std::string full;
    for (unsigned i = 0; i < 65536; ++i)
        full += "E000 ";
    write_file(dir.file("full.hex"), full);
    const std::string zeros = "Word 1: '" + repeated("\\x00", 32) + "...' is not a hexadecimal word of 1 to 4 digits\n";
    const std::string fit = "Word 65537: Program does not fit in memory of 65536 words\n";
    struct row {
        std::string command; // run by sh; $0 is the disassembler, $1 the limit
        int status;
        std::string err;
    };
    const row rows[] = {
        {"exec $1 \"$0\" sparse.img", 1, zeros},
        {"exec $1 \"$0\" /dev/zero", 1, zeros},
        {"exec $1 \"$0\" -f bin /dev/zero", 1, fit},
        {"exec $1 \"$0\" -f bin sparse.img", 1, fit},
        {"yes 0000 | $1 \"$0\" /dev/stdin", 1, fit},
        {"yes 0000, | $1 \"$0\" -f coe /dev/stdin", 1, "Line 1: expected memory_initialization_radix, found '0000'\n"},
        {"exec $1 \"$0\" full.hex >/dev/null", 0, ""},
    };
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizer maps far more address space than any small limit.
    const std::string limit = "";
#else
    const std::string limit = "prlimit --as=" + std::to_string(16 << 20) + " --";
#endif
    for (const row& r : rows) {
        SCOPED_TRACE(r.command);
        process_result result = run_process("/bin/sh", {"-c", r.command, disassemble_binary, limit}, dir.path());
        EXPECT_EQ(result.status, r.status);
        EXPECT_EQ(result.err, r.err);
    }
}
