// The command line, the source and output file names, line reading, the
// output format, and read and write failures, through the built program.
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>
#include <vector>

#include "driver/driver.h"
#include "harness.h"

namespace {

const std::string usage = "Usage: ./assemble file.s\n\tOutputs the assembled file.hex\n";
const std::string bad_extension = "The file passed in does not have the correct extension\n" + usage;

struct command_case {
    std::vector<std::string> args;
    std::vector<std::string> sources; // created with a one-word program
    int status;
    std::string error;
    std::string output; // the file that must hold "E000 " afterwards, if any
};

} // namespace

TEST(CommandLine, ChecksArgumentsAndNamesOutputBesideTheSource)
{
    const std::vector<command_case> rows = {
        {{}, {}, 1, usage, ""},
        {{"a.s", "b.s"}, {"a.s", "b.s"}, 1, usage, ""},
        {{"prog.S"}, {"prog.S"}, 1, bad_extension, ""},
        {{"prog.asm"}, {"prog.asm"}, 1, bad_extension, ""},
        {{""}, {}, 1, bad_extension, ""},
        {{"missing.s"}, {}, 1, "File missing.s not found or could not be opened.\n", ""},
        {{"dir/missing.s"}, {}, 1, "File dir/missing.s not found or could not be opened.\n", ""},
        {{"prog.s"}, {"prog.s"}, 0, "", "prog.hex"},
        {{"prog.test.s"}, {"prog.test.s"}, 0, "", "prog.hex"},
        {{"prog.sx"}, {"prog.sx"}, 0, "", "prog.hex"},
        {{"my.source.txt"}, {"my.source.txt"}, 0, "", "my.hex"},
        {{".s"}, {".s"}, 0, "", ".hex"},
        {{"dir.x/prog.s"}, {"dir.x/prog.s"}, 0, "", "dir.x/prog.hex"},
        {{"./prog.s"}, {"prog.s"}, 0, "", "prog.hex"},
        {{"dir/.s"}, {"dir/.s"}, 0, "", "dir/.hex"},
        {{"dir.s/prog"}, {"dir.s/prog"}, 0, "", "dir.s/prog.hex"},
        {{"a/b.c/d.e.s"}, {"a/b.c/d.e.s"}, 0, "", "a/b.c/d.hex"},
    };
    for (const command_case& row : rows) {
        SCOPED_TRACE(row.args.empty() ? "(no argument)" : row.args[0]);
        temp_dir dir;
        for (const std::string& source : row.sources) {
            std::filesystem::create_directories(std::filesystem::path(dir.file(source)).parent_path());
            write_file(dir.file(source), "halt\n");
        }
        process_result result = run_assemble(row.args, dir.path());
        EXPECT_EQ(result.status, row.status);
        EXPECT_EQ(result.err, row.error);
        EXPECT_EQ(result.out, "");
        if (!row.output.empty()) {
            EXPECT_EQ(read_file(dir.file(row.output)), "E000 ");
        }
        if (row.status != 0) { // nothing at all was written
            for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
                EXPECT_NE(entry.path().extension(), ".hex") << entry.path();
        }
    }
}

TEST(CommandLine, KeepsTheParentDirectoryOfARelativePath)
{
    temp_dir dir;
    std::filesystem::create_directories(dir.file("src"));
    std::filesystem::create_directories(dir.file("work"));
    write_file(dir.file("src/prog.s"), "spop 1\n");
    process_result result = run_assemble({"../src/prog.s"}, dir.file("work"));
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(read_file(dir.file("src/prog.hex")), "E001 ");
    EXPECT_FALSE(read_file(dir.file("work/.hex")).has_value());
}

TEST(CommandLine, FormsOutputNames)
{
    const std::pair<std::string, std::string> rows[] = {
        {"prog.s", "prog.hex"},           {"prog.test.s", "prog.hex"},     {"my.source.txt", "my.hex"},
        {".s", ".hex"},                   {"dir.x/prog.s", "dir.x/prog.hex"}, {"./prog.s", "./prog.hex"},
        {"../src/prog.s", "../src/prog.hex"}, {"dir/.s", "dir/.hex"},     {"dir.s/prog", "dir.s/prog.hex"},
        {"/abs/p.s", "/abs/p.hex"},       {"a//b.s", "a//b.hex"},
    };
    for (const auto& [argument, expected] : rows)
        EXPECT_EQ(output_name_for(argument), expected) << argument;
}

TEST(SourceReading, ReadsLinesOfAnyLengthWhole)
{
    const std::string long_comment = "; " + std::string(298, 'c') + "\n";
    const std::string long_statement = "add $t0,$t1,$t2" + std::string(285, ' ') + ";\n";
    expect_table({
        ok(long_comment + "halt\n", "E000 "),
        fails(long_comment + "foo\n", "Line 2: Malformed instruction or incorrect number of arguments\n"),
        ok(long_statement, "0CE8 "),
        ok(std::string(255, ';') + "\nhalt", "E000 "),
        fails(std::string(255, ';') + "\nfoo", "Line 2: Malformed instruction or incorrect number of arguments\n"),
        // A line that spans the reader's blocks is still one line.
        ok("; " + std::string(3 << 20, 'x') + "\nspop 2\n", "E002 "),
        fails(std::string(3 << 20, ' ') + "foo\nhalt\n",
              "Line 1: Malformed instruction or incorrect number of arguments\n"),
        // A NUL byte ends its line's text.
        ok(std::string("halt\0 garbage\nspop 1", 20), "E000 E001 "),
        ok(std::string("\0foo\nhalt", 9), "E000 "),
        ok(std::string("add $t0,$t1,$t2\0,$t3", 20), "0CE8 "),
        // Also in a line longer than a read block: before the block's end
        // with the junk after it running into the next block, and just
        // past the end.
        ok(std::string("add $t0, $t1, $t2\0", 18) + std::string(3 << 20, 'x') + "\nspop 1\n", "0CE8 E001 "),
        ok("add $t0, $t1, $t2" + std::string((1 << 20) - 17, ' ') + std::string(1, '\0') + "junk, $t3\nspop 1",
           "0CE8 E001 "),
        fails(std::string("foo\0\nhalt", 9), "Line 1: Malformed instruction or incorrect number of arguments\n"),
        ok("spop 1\nspop 0\r\n.dw 5", "E001 E000 0005 "),
        ok("; only comments\n\nlabel:\n", ""),
    });
}

TEST(Output, WritesFourUpperCaseDigitsAndASpacePerWord)
{
    expect_table({
        ok("add $t0, $t1, $t2\nspop 1\n.dw 5\n", "0CE8 E001 0005 "),
        ok(".dw -1\n.dw 10\n.dw 2748", "FFFF 000A 0ABC "),
    });
}

TEST(SourceReading, RefusesASourceThatCannotBeRead)
{
    temp_dir dir;
    std::filesystem::create_directories(dir.file("folder.s"));
    process_result result = run_assemble({"folder.s"}, dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "File folder.s not found or could not be opened.\n");
    EXPECT_FALSE(read_file(dir.file("folder.hex")).has_value());
}

TEST(Output, ReportsAnOutputThatCannotBeOpenedOrWritten)
{
    {
        SCOPED_TRACE("output name is a directory");
        temp_dir dir;
        write_file(dir.file("prog.s"), "halt\n");
        std::filesystem::create_directories(dir.file("prog.hex"));
        process_result result = run_assemble({"prog.s"}, dir.path());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "Could not open output file for writing.\n");
        EXPECT_TRUE(std::filesystem::is_directory(dir.file("prog.hex")));
    }
    {
        SCOPED_TRACE("output name is a link to a full device");
        temp_dir dir;
        write_file(dir.file("prog.s"), "halt\n");
        ASSERT_EQ(::symlink("/dev/full", dir.file("prog.hex").c_str()), 0);
        process_result result = run_assemble({"prog.s"}, dir.path());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "Could not write output file.\n");
        EXPECT_EQ(result.out, "");
        EXPECT_TRUE(std::filesystem::is_symlink(dir.file("prog.hex")));
    }
    {
        SCOPED_TRACE("write stops part way: the partial file is removed");
        temp_dir dir;
        std::string program;
        for (int i = 0; i < 1000; ++i)
            program += "halt\n";
        write_file(dir.file("prog.s"), program);
        process_limits limits;
        limits.file_size = 4096;
        process_result result = run_assemble({"prog.s"}, dir.path(), limits);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "Could not write output file.\n");
        EXPECT_FALSE(std::filesystem::exists(dir.file("prog.hex")));
    }
}

TEST(CommandLine, NeverWritesOverTheSource)
{
    // The output that would land on the source, by its name, a symbolic
    // link or a hard link, is refused before anything is read or written;
    // the one-argument form gives the message alone.
    struct collision_case {
        const char* what;
        std::vector<std::string> args;
        std::string source;   // created holding a program
        std::string link;     // made a symbolic link to the source (or "hard:NAME", a hard link)
        std::string error;
    };
    auto refusal = [&](const std::string& name, bool with_usage) {
        return "Output file " + name + " would overwrite the source\n" + (with_usage ? usage : "");
    };
    const std::vector<collision_case> rows = {
        {"the output name formed is the source's", {"lab.s/prog.hex"}, "lab.s/prog.hex", "", refusal("lab.s/prog.hex", false)},
        {"a symbolic link to the source", {"prog.s"}, "prog.s", "prog.hex", refusal("prog.hex", false)},
        {"a link in another folder", {"sub/prog.s"}, "sub/prog.s", "sub/prog.hex", refusal("sub/prog.hex", false)},
        {"a hard link to the source", {"prog.s"}, "prog.s", "hard:prog.hex", refusal("prog.hex", false)},
        {"-o names a link to it", {"-o", "out.hex", "prog.s"}, "prog.s", "out.hex", refusal("out.hex", true)},
        {"-l names a hard link to it", {"-l", "out.lst", "prog.s"}, "prog.s", "hard:out.lst", refusal("out.lst", true)},
        {"-f changes the name formed onto a link", {"-f", "bin", "prog.s"}, "prog.s", "prog.bin", refusal("prog.bin", true)},
    };
    for (const collision_case& row : rows) {
        SCOPED_TRACE(row.what);
        temp_dir dir;
        std::filesystem::create_directories(dir.file("sub"));
        std::filesystem::create_directories(std::filesystem::path(dir.file(row.source)).parent_path());
        write_file(dir.file(row.source), "halt\n");
        if (row.link.rfind("hard:", 0) == 0) {
            ASSERT_EQ(::link(dir.file(row.source).c_str(), dir.file(row.link.substr(5)).c_str()), 0);
        } else if (!row.link.empty()) {
            ASSERT_EQ(::symlink(dir.file(row.source).c_str(), dir.file(row.link).c_str()), 0);
        }
        std::vector<std::string> before;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
            before.push_back(entry.path().string());
        process_result result = run_assemble(row.args, dir.path());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, row.error);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(read_file(dir.file(row.source)), "halt\n");
        std::vector<std::string> after;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.path()))
            after.push_back(entry.path().string());
        EXPECT_EQ(after, before);
    }
}

TEST(Output, RefusesANameLongerThanTheSystemAllows)
{
    for (bool old_output : {false, true}) {
        SCOPED_TRACE(old_output ? "beside an old output" : "alone");
        temp_dir dir;
        write_file(dir.file("prog.s"), "halt\n");
        if (old_output)
            write_file(dir.file("prog.hex"), "old");
        const std::string name = std::string(300, 'n') + ".hex";
        process_result result = run_assemble({"-o", name, "-l", "prog.hex", "prog.s"}, dir.path());
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "Could not open output file for writing.\n");
        EXPECT_EQ(folder_entries(dir.path()), old_output ? (std::vector<std::string>{"prog.hex", "prog.s"})
                                                         : (std::vector<std::string>{"prog.s"}));
        if (old_output) {
            EXPECT_EQ(read_file(dir.file("prog.hex")), "old");
        }
    }
}
