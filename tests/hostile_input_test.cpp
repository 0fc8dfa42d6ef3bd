// Inputs no one writes on purpose: each must give its exact result, never
// a crash, a hang or a partial output.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <unistd.h>
#include <random>

#include "harness.h"

namespace {

const std::string malformed_line_1 = "Line 1: Malformed instruction or incorrect number of arguments\n";

std::string random_bytes(std::size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    std::string bytes(size, '\0');
    for (char& c : bytes)
        c = static_cast<char>(byte(generator));
    return bytes;
}

#if !defined(__SANITIZE_ADDRESS__)
/// Assembles `source` with 64 MiB of address space over an old output,
/// which must fail in order: status 1, nothing on standard output, the old
/// output kept. Returns the message.
std::string fail_in_64_mib(const std::string& source, std::vector<std::string> options = {})
{
    temp_dir dir;
    write_file(dir.file("prog.s"), source);
    write_file(dir.file("prog.hex"), "old");
    process_limits limits;
    limits.address_space = 64L << 20;
    options.push_back("prog.s");
    process_result result = run_assemble(options, dir.path(), limits);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(read_file(dir.file("prog.hex")), "old");
    return result.err;
}
#endif

} // namespace

TEST(HostileInput, RandomBytesFailOnTheFirstLine)
{
    // Random bytes with no ':' (so no label and no missing-colon message),
    // starting with a byte that is neither white space, a comment nor '.':
    // the first word is then no mnemonic, whatever follows.
    for (unsigned seed = 1; seed <= 5; ++seed) {
        std::string bytes = random_bytes(65536, seed);
        for (char& c : bytes)
            if (c == ':')
                c = 'x';
        bytes[0] = '\xFF';
        SCOPED_TRACE("seed " + std::to_string(seed));
        expect_table({fails(bytes, malformed_line_1)});
    }
}

TEST(HostileInput, NulAndHighBytesInsideStatements)
{
    expect_table({
        ok(std::string("add $t0,$t1,$t2\0junk\n", 21), "0CE8 "),
        ok(std::string(".dw 5\0\xFF\xFF\n\0\nhalt", 15), "0005 E000 "),
        fails("add $t0,\xFF$t1,$t2", "Line 1: Unrecognized register name '\xFF$t1'\n"),
        fails("\xC3\xA9t\xC3\xA9 $t0", malformed_line_1),
        ok("\xC3\xA9t\xC3\xA9: halt\nbeq $t0, $t0, \xC3\xA9t\xC3\xA9", "E000 ACDE "),
        fails("beq $t0, $t0, \x80\x81", "1: Unresolved reference to undefined label '\x80\x81'.\n"),
        fails("\x85halt", malformed_line_1), // 0x85 is not white space here
        fails("\xA0halt", malformed_line_1),
        fails(".\xFF 1", "Line 1: Unknown data type '.\xFF'\n"),
        fails("lw $t0, x\ry($sp)", "1: Unresolved reference to undefined label 'x\ry'.\n"),
    });
}

TEST(HostileInput, HugeLinesAndLineEnds)
{
    const std::string ten_megabytes(10 << 20, 'a');
    expect_table({
        ok("; " + ten_megabytes, ""),
        ok(ten_megabytes + ": halt\nbeq $t0, $t0, " + ten_megabytes, "E000 ACDE "),
        fails(ten_megabytes, malformed_line_1),
        fails("add $t0, $t1, " + ten_megabytes, "Line 1: Unrecognized register name '" + ten_megabytes + "'\n"),
        // CRLF line ends: the carriage return is white space.
        ok("add $t0,$t1,$t2\r\nhalt\r\nx: .dw 3\r\n", "0CE8 E000 0003 "),
        // The carriage return ends the last operand of jalr, la and spop.
        ok("jalr $ra, $t0\r\nla $t1, L\r\nL: spop 1\r\n", "DEC0 5C00 4E00 0EE7 0EE7 0EE7 4EE7 E001 "),
        // CR alone ends no line: the rest of the line is never read.
        ok("halt\rspop 1\rspop 2\r", "E000 "),
        ok("add $t0,$t1,$t2\rhalt\r", "0CE8 "),
        fails("foo\rhalt\r", malformed_line_1),
        fails("x:\r\rfoo\r", malformed_line_1),
    });
}

TEST(HostileInput, HugeNumbers)
{
    const std::string thirty_digits = "123456789012345678901234567890";
    expect_table({
        fails("addi $t0, $t0, " + thirty_digits, "Line 1: Immediate value 2147483647 out of range, 5-bits allowed\n"),
        fails("addi $t0, $t0, -" + thirty_digits,
              "Line 1: Immediate value -2147483648 out of range, 5-bits allowed\n"),
        fails("spop " + thirty_digits, "Line 1: Control code '2147483647' out of range, must be 0-3, inclusive\n"),
        fails(".dw -" + thirty_digits, "Line 1: Data value out of range for the specified data type\n"),
        ok(".dw " + std::string(30, '0') + "7", "0007 "),
        ok("addi $t0, $t0, -" + std::string(30, '0') + "1", "4CDF "),
    });
}

TEST(HostileInput, MillionsOfLabelsAndReferences)
{
    std::string million_labels;
    for (int i = 0; i < 1000000; ++i)
        million_labels += "L" + std::to_string(i) + ":\n";
    std::string all_pending;
    for (int i = 0; i < 65536; ++i)
        all_pending += "addi $t0, $t0, target\n";
    std::string la_pending;
    std::string la_words;
    for (int i = 0; i < 10922; ++i) {
        la_pending += "la $t0, far\n";
        la_words += "5C0F 4C1F 0CC6 0CC6 0CC6 4CC4 "; // far is 65,532
    }
    expect_table({
        ok(million_labels + "addi $t0, $t0, L0\naddi $t1, $t1, L999999", "4CC0 4EE0 "),
        fails(million_labels + "L5: halt\naddi $t0, $t0, M",
              "1000002: Unresolved reference to undefined label 'M'.\n"),
        fails(all_pending, "1: Unresolved reference to undefined label 'target'.\n"),
        fails(all_pending + "target:",
              "Line 1: Reference to label 'target' on line 65537 has too large an address\n"),
        // The most load-address references memory lets be pending at once.
        ok(la_pending + "far:", la_words),
    });
}

TEST(HostileInput, FailuresLeaveAnExistingOutputUnchanged)
{
    struct failing_run {
        std::vector<std::string> args;
        bool source_is_directory;
        std::string error;
    };
    const std::vector<failing_run> rows = {
        {{"prog.s", "extra"}, false, "Usage: ./assemble file.s\n\tOutputs the assembled file.hex\n"},
        {{"prog.s"}, true, "File prog.s not found or could not be opened.\n"},
        {{"missing.s"}, false, "File missing.s not found or could not be opened.\n"},
    };
    for (const failing_run& row : rows) {
        SCOPED_TRACE(row.error);
        temp_dir dir;
        if (row.source_is_directory)
            std::filesystem::create_directories(dir.file("prog.s"));
        else
            write_file(dir.file("prog.s"), "halt\n");
        const std::string previous = "old words";
        write_file(dir.file(row.args[0] == "missing.s" ? "missing.hex" : "prog.hex"), previous);
        process_result result = run_assemble(row.args, dir.path());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, row.error);
        EXPECT_EQ(read_file(dir.file(row.args[0] == "missing.s" ? "missing.hex" : "prog.hex")), previous);
    }
}

TEST(HostileInput, RunningOutOfMemoryNamesTheLineBeingRead)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
    // A line of 48 MiB does not fit in 64 MiB of address space while it is
    // being read, before it can be counted.
    const std::string huge_line(48 << 20, 'a');
    const std::pair<std::string, std::string> rows[] = {
        {huge_line, "Line 1: Out of memory\n"},
        {huge_line + "\nhalt\n", "Line 1: Out of memory\n"},
        {"halt\n; two\n" + huge_line, "Line 3: Out of memory\n"},
    };
    for (const auto& [source, error] : rows) {
        SCOPED_TRACE(error);
        EXPECT_EQ(fail_in_64_mib(source), error);
    }
#endif
}

TEST(HostileInput, RunningOutOfMemoryFailsInOrder)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
    // Two million labels with long names need far more than 64 MiB.
    std::string source;
    for (int i = 0; i < 2000000; ++i)
        source += "a_label_with_a_rather_long_name_number_" + std::to_string(i) + ":\n";
    const std::string error = fail_in_64_mib(source);
    const std::string suffix = ": Out of memory\n";
    EXPECT_EQ(error.rfind("Line ", 0), 0u) << error;
    ASSERT_GE(error.size(), suffix.size());
    EXPECT_EQ(error.substr(error.size() - suffix.size()), suffix) << error;
#endif
}

TEST(HostileInput, RunningOutOfMemoryKeepsEachDiagnosticFormatWhole)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
    // The error before the line too long to read is kept, and the report
    // ends in order: json stays one array. Its fix is not shown: it is
    // proved only by assembling the whole source so mended, for which
    // there is no memory.
    const std::string source = "nop\n; two\n" + std::string(48 << 20, 'a');
    EXPECT_EQ(fail_in_64_mib(source, {"--max-errors=0", "--error-format=json"}),
              "[\n"
              "  {\"file\": \"prog.s\", \"line\": 1, \"column\": 1, \"end_column\": 4, \"severity\": \"error\", "
              "\"code\": \"unknown-mnemonic\", \"message\": \"unknown instruction 'nop'\", "
              "\"notes\": [{\"line\": 1, \"column\": 1, \"message\": \"did you mean 'noop'?\"}], "
              "\"fixes\": []},\n"
              "  {\"file\": \"prog.s\", \"line\": 3, \"column\": 0, \"end_column\": 0, \"severity\": \"error\", "
              "\"code\": \"out-of-memory\", \"message\": \"out of memory\", \"notes\": [], \"fixes\": []}\n"
              "]\n");
    EXPECT_EQ(fail_in_64_mib(source, {"--max-errors=0"}),
              "Line 1: Malformed instruction or incorrect number of arguments\nLine 3: Out of memory\n");
#endif
}

TEST(HostileInput, WhatFollowsANulIsReadWithoutBeingKept)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the limit allows";
#else
    // A gigabyte of NUL bytes in one line, in 256 MiB of address space:
    // the line's text ends at its first NUL, and the rest is read and let
    // go. From a file (sparse, so it takes no disk), then the line after
    // it; and from a pipe, which has no size.
    temp_dir dir;
    constexpr off_t gigabyte = off_t{1} << 30;
    process_limits limits;
    limits.address_space = 256L << 20;
    {
        SCOPED_TRACE("a file of zeros, then halt");
        const std::string path = dir.file("zeros.s");
        write_file(path, "addi $t0, $t0, 1");
        ASSERT_EQ(::truncate(path.c_str(), gigabyte), 0);
        std::FILE* file = std::fopen(path.c_str(), "a");
        ASSERT_NE(file, nullptr);
        std::fputs("\nhalt\n", file);
        std::fclose(file);
        const process_result result = run_assemble({"zeros.s"}, dir.path(), limits);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(read_file(dir.file("zeros.hex")), "4CC1 E000 ");
    }
    {
        SCOPED_TRACE("a pipe of zeros with no line feed");
        ASSERT_EQ(::symlink("/dev/stdin", dir.file("piped.s").c_str()), 0);
        const process_result result =
            run_process("/bin/sh", {"-c", "head -c 1073741824 /dev/zero | \"" ASSEMBLE_BINARY "\" piped.s"}, dir.path(),
                        limits);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(read_file(dir.file("piped.hex")), "");
    }
#endif
}
