// What a run makes besides today's image: the options of the command line,
// the image formats, the listing and the symbol map, each checked both
// through the built program and through assemble_program, so that the
// program and every other caller of the one assembling call agree.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "driver/driver.h"
#include "harness.h"

namespace {

const std::string root = SOURCE_ROOT;
const std::string usage = "Usage: ./assemble file.s\n\tOutputs the assembled file.hex\n";

std::string expected_file(const std::string& name)
{
    std::optional<std::string> content = read_file(root + "/" + name);
    if (!content)
        ADD_FAILURE() << "missing expected file " << name;
    return content.value_or("");
}

/// Every file below `dir`, as paths relative to it.
std::set<std::string> files_in(const std::string& dir)
{
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir))
        names.insert(std::filesystem::relative(entry.path(), dir).string());
    return names;
}

assembly_options with_format(image_format format)
{
    assembly_options options;
    options.format = format;
    return options;
}

/// The arguments of a run, each in quotes, for a trace.
std::string quoted(const std::vector<std::string>& args)
{
    std::string text;
    for (const std::string& arg : args)
        text += "'" + arg + "' ";
    return text;
}

} // namespace

TEST(ImageFormats, MatchTheirHandWrittenFiles)
{
    const std::pair<std::string, image_format> formats[] = {
        {"hex", image_format::hex},   {"logisim", image_format::logisim}, {"readmemh", image_format::readmemh},
        {"mif", image_format::mif},   {"coe", image_format::coe},         {"bin", image_format::bin},
    };
    const std::pair<std::string, std::string> extensions[] = {
        {"hex", ".hex"}, {"logisim", ".img"}, {"readmemh", ".mem"}, {"mif", ".mif"}, {"coe", ".coe"}, {"bin", ".bin"},
    };
    for (const std::string program : {"nine", "empty"}) {
        const std::string source = expected_file("tests/formats/" + program + ".s");
        for (std::size_t i = 0; i < std::size(formats); ++i) {
            const auto& [name, format] = formats[i];
            const std::string& extension = extensions[i].second;
            SCOPED_TRACE(program + " as " + name);
            EXPECT_EQ(image_format_named(name), format);
            const std::string expected = expected_file("tests/formats/" + program + extension);

            assembly_result result = assemble_program(source, with_format(format));
            EXPECT_EQ(result.status, 0);
            EXPECT_EQ(result.message, "");
            EXPECT_EQ(result.image, expected);

            // Through the program: the default name takes the format's
            // extension, and -o names the file instead.
            temp_dir dir;
            write_file(dir.file("prog.s"), source);
            process_result run = run_assemble({"-f", name, "prog.s"}, dir.path());
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.err, "");
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(read_file(dir.file("prog" + extension)), expected);
            run = run_assemble({"-f", name, "-o", "image.out", "prog.s"}, dir.path());
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(read_file(dir.file("image.out")), expected);
            run = run_assemble({"-o", "-", "-f", name, "prog.s"}, dir.path());
            EXPECT_EQ(run.status, 0);
            EXPECT_EQ(run.out, expected);
        }
    }
    EXPECT_EQ(image_format_named("HEX"), std::nullopt);
    EXPECT_EQ(image_format_named("elf"), std::nullopt);
    EXPECT_EQ(image_format_named(""), std::nullopt);
}

TEST(ImageFormats, DefaultIsTodaysHex)
{
    const std::string source = expected_file("tests/formats/nine.s");
    EXPECT_EQ(assemble_program(source, {}).image, expected_file("tests/formats/nine.hex"));
    temp_dir dir;
    write_file(dir.file("prog.s"), source);
    process_result run = run_assemble({"-W", "prog.s"}, dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir.file("prog.hex")), expected_file("tests/formats/nine.hex"));
}

namespace {

struct refusal_case {
    std::vector<std::string> args;
    std::string error; // usage text follows it
};

} // namespace

TEST(CommandLineOptions, RefusesBeforeReadingAndWritesNothing)
{
    const std::vector<refusal_case> rows = {
        {{"-x", "prog.s"}, "Unknown option '-x'\n"},
        {{"-Wall", "prog.s"}, "Unknown option '-Wall'\n"},
        {{"--help", "prog.s"}, "Unknown option '--help'\n"},
        {{"-oout.hex", "prog.s"}, "Unknown option '-oout.hex'\n"},
        {{"prog.s", "-o"}, "Option -o needs a value\n"},
        {{"prog.s", "-f"}, "Option -f needs a value\n"},
        {{"prog.s", "-l"}, "Option -l needs a value\n"},
        {{"prog.s", "-m"}, "Option -m needs a value\n"},
        {{"-l", "", "prog.s"}, "Option -l needs a value\n"},
        {{"-f", "elf", "prog.s"}, "Unknown image format 'elf'\n"},
        {{"-f", "HEX", "prog.s"}, "Unknown image format 'HEX'\n"},
        {{"-o", "a.out", "-o", "b.out", "prog.s"}, "Option -o given more than once\n"},
        {{"-f", "hex", "-f", "bin", "prog.s"}, "Option -f given more than once\n"},
        {{"-m", "a.map", "prog.s", "-m", "b.map"}, "Option -m given more than once\n"},
        // A wrong number of sources: the usage alone, as with no argument.
        {{"-W", "prog.s", "other.s"}, ""},
        {{"-W", "-Werror"}, ""},
        {{"-l", "prog.lst", "--"}, ""},
        {{"-W", "prog.asm"}, "The file passed in does not have the correct extension\n"},
        {{"--", "-W"}, "The file passed in does not have the correct extension\n"},
        // A lone - is no option but a source name, and a source must end in .s.
        {{"-W", "-"}, "The file passed in does not have the correct extension\n"},
        {{"-", "-l", "prog.lst"}, "The file passed in does not have the correct extension\n"},
        {{"-o", "x.out", "-l", "x.out", "prog.s"}, "Two outputs would be written to x.out\n"},
        {{"-l", "x.out", "-m", "./x.out", "prog.s"}, "Two outputs would be written to ./x.out\n"},
        {{"-l", "prog.hex", "prog.s"}, "Two outputs would be written to prog.hex\n"},
        {{"-f", "bin", "-m", "prog.bin", "prog.s"}, "Two outputs would be written to prog.bin\n"},
        {{"-o", "-", "-m", "-", "prog.s"}, "Only one output can go to standard output\n"},
        {{"-l", "-", "-m", "-", "prog.s"}, "Only one output can go to standard output\n"},
        {{"-o", "prog.s", "-W", "prog.s"}, "Output file prog.s would overwrite the source\n"},
        {{"-l", "sub/../prog.s", "prog.s"}, "Output file sub/../prog.s would overwrite the source\n"},
        // Refused before the source is opened.
        {{"-o", "x.out", "-l", "x.out", "missing.s"}, "Two outputs would be written to x.out\n"},
        {{"-q", "missing.s"}, "Unknown option '-q'\n"},
    };
    for (const refusal_case& row : rows) {
        SCOPED_TRACE(quoted(row.args));
        temp_dir dir;
        std::filesystem::create_directories(dir.file("sub"));
        write_file(dir.file("prog.s"), "halt\n");
        write_file(dir.file("other.s"), "halt\n");
        write_file(dir.file("prog.asm"), "halt\n");
        const std::set<std::string> before = files_in(dir.path());
        process_result run = run_assemble(row.args, dir.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, row.error + usage);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(files_in(dir.path()), before);
        EXPECT_EQ(read_file(dir.file("prog.s")), "halt\n");
    }
}

TEST(CommandLineOptions, OneArgumentIsAlwaysTheSource)
{
    // With one argument nothing is an option: today's messages, byte for byte.
    const std::pair<std::string, std::string> rows[] = {
        {"--help", "The file passed in does not have the correct extension\n" + usage},
        {"--version", "The file passed in does not have the correct extension\n" + usage},
        {"-W", "The file passed in does not have the correct extension\n" + usage},
        {"-", "The file passed in does not have the correct extension\n" + usage},
        {"-o.s", "File -o.s not found or could not be opened.\n"},
    };
    for (const auto& [argument, error] : rows) {
        SCOPED_TRACE(argument);
        temp_dir dir;
        process_result run = run_assemble({argument}, dir.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, error);
        EXPECT_EQ(run.out, "");
        EXPECT_TRUE(files_in(dir.path()).empty());
    }
    temp_dir dir;
    write_file(dir.file("-l.s"), "spop 2\n");
    process_result run = run_assemble({"-l.s"}, dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(read_file(dir.file("-l.hex")), "E002 ");
}

TEST(CommandLineOptions, WritesEachOutputWhereAsked)
{
    const std::string source = expected_file("examples/example.s");
    const std::string hex = expected_file("examples/expected/example.hex");
    const std::string listing = expected_file("examples/expected/example.lst");
    const std::string map = expected_file("examples/expected/example.map");
    struct success_case {
        std::vector<std::string> args;
        std::vector<std::pair<std::string, std::string>> files; // name, content
        std::string out;
    };
    const std::vector<success_case> rows = {
        {{"-o", "image.txt", "prog.s"}, {{"image.txt", hex}}, ""},
        {{"-o", "-", "prog.s"}, {}, hex},
        {{"-l", "prog.lst", "prog.s"}, {{"prog.hex", hex}, {"prog.lst", listing}}, ""},
        {{"-m", "prog.map", "-l", "-", "prog.s"}, {{"prog.hex", hex}, {"prog.map", map}}, listing},
        {{"-m", "-", "-o", "sub/p.hex", "prog.s"}, {{"sub/p.hex", hex}}, map},
        {{"-l", "sub/l", "-m", "sub/m", "-o", "sub/i", "--", "prog.s"},
         {{"sub/i", hex}, {"sub/l", listing}, {"sub/m", map}},
         ""},
        {{"--", "-W.s"}, {{"-W.hex", hex}}, ""},
        // The source may come before the options; a flag may be repeated.
        {{"prog.s", "-o", "image.txt"}, {{"image.txt", hex}}, ""},
        {{"-W", "prog.s", "-W", "-Werror", "-l", "-", "-Werror"}, {{"prog.hex", hex}}, listing},
    };
    for (const success_case& row : rows) {
        SCOPED_TRACE(quoted(row.args));
        temp_dir dir;
        std::filesystem::create_directories(dir.file("sub"));
        write_file(dir.file("prog.s"), source);
        write_file(dir.file("-W.s"), source);
        process_result run = run_assemble(row.args, dir.path());
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, row.out);
        std::set<std::string> expected_names = {"sub", "prog.s", "-W.s"};
        for (const auto& [name, content] : row.files) {
            EXPECT_EQ(read_file(dir.file(name)), content) << name;
            expected_names.insert(name);
        }
        EXPECT_EQ(files_in(dir.path()), expected_names);
    }
}

TEST(CommandLineOptions, AFailedRunWritesNoOutputAtAll)
{
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"halt\nadd $t0\n", "Line 2: Malformed instruction or incorrect number of arguments\n"},
        {"beq $t0, $t0, nowhere\n", "1: Unresolved reference to undefined label 'nowhere'.\n"},
    };
    for (const auto& [source, error] : rows) {
        SCOPED_TRACE(source);
        temp_dir dir;
        write_file(dir.file("prog.s"), source);
        write_file(dir.file("prog.lst"), "old listing");
        process_result run = run_assemble({"-l", "prog.lst", "-m", "prog.map", "-o", "-", "prog.s"}, dir.path());
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, error);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(read_file(dir.file("prog.lst")), "old listing");
        EXPECT_EQ(files_in(dir.path()), (std::set<std::string>{"prog.s", "prog.lst"}));

        assembly_options options;
        options.listing = options.symbol_map = true;
        assembly_result result = assemble_program(source, options);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.message, error);
        EXPECT_EQ(result.image, "");
        EXPECT_EQ(result.listing, "");
        EXPECT_EQ(result.symbol_map, "");
    }
}

TEST(CommandLineOptions, ReportsAStandardOutputThatCannotBeWritten)
{
    temp_dir dir;
    write_file(dir.file("prog.s"), "halt\n");
    process_result run =
        run_process("/bin/sh", {"-c", std::string("\"") + ASSEMBLE_BINARY + "\" -o - prog.s >/dev/full"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Could not write to standard output.\n");
}

TEST(Listing, OfTheExampleIsTheCheckedInOne)
{
    assembly_options options;
    options.listing = true;
    options.symbol_map = true;
    assembly_result result = assemble_program(expected_file("examples/example.s"), options);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.listing, expected_file("examples/expected/example.lst"));
    EXPECT_EQ(result.symbol_map, expected_file("examples/expected/example.map"));
    EXPECT_EQ(result.image, expected_file("examples/expected/example.hex"));
}

namespace {

struct listing_case {
    std::string source;
    std::string listing; // the rows; the symbol table follows
    std::string symbols;
};

} // namespace

TEST(Listing, ShowsFinalWordsBesideTheSourceWithColumnsAligned)
{
    const std::vector<listing_case> rows = {
        // Comment and blank lines show no address; a label alone shows its own.
        {"; note\n\nx:\n  halt\n",
         "   1                        ; note\n"
         "   2\n"
         "   3  0000                  x:\n"
         "   4  0000  E000              halt\n",
         "0000 x\n"},
        // A forward branch shows its completed word.
        {"beq $t0, $t1, done\nnoop\ndone: halt\n",
         "   1  0000  ACE1            beq $t0, $t1, done\n"
         "   2  0001  0000            noop\n"
         "   3  0002  E000            done: halt\n",
         "0002 done\n"},
        // la continues its six words on the row below; a forward la shows
        // the words written at the definition.
        {"la $t0, L\nL: .dw -2\n",
         "   1  0000  5C00 4C00 0CC6  la $t0, L\n"
         "      0003  0CC6 0CC6 4CC6\n"
         "   2  0006  FFFE            L: .dw -2\n",
         "0006 L\n"},
        // Tabs go to the next multiple of eight columns of the source text.
        {"x:\tadd $t0, $t1, $t2\t; sum\n\t\tspop 1\nab:\thalt\n",
         "   1  0000  0CE8            x:      add $t0, $t1, $t2       ; sum\n"
         "   2  0001  E001                            spop 1\n"
         "   3  0002  E000            ab:     halt\n",
         "0000 x\n0002 ab\n"},
        // Tab stops count characters: a UTF-8 continuation byte takes no
        // column, so two- three- and four-byte characters line up with
        // one-byte ones, in a label and in a comment.
        {"\xC3\xA9\xC3\xA9:\tnoop\nab:\tnoop\n; \xE2\x82\xAC\t\xF0\x9D\x84\x9E\tx\n;a\t\xC3\xA9\tx\n",
         "   1  0000  0000            \xC3\xA9\xC3\xA9:     noop\n"
         "   2  0001  0000            ab:     noop\n"
         "   3                        ; \xE2\x82\xAC     \xF0\x9D\x84\x9E       x\n"
         "   4                        ;a      \xC3\xA9       x\n",
         "0000 \xC3\xA9\xC3\xA9\n0001 ab\n"},
        // Characters past sixteen bytes before a tab, with bytes above 0x7F
        // that begin a character (0xC3) and a stray continuation byte.
        {";\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\tx\n;\x80\tx\n",
         "   1                        ;\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9      x\n"
         "   2                        ;\x80       x\n",
         ""},
        // A tab found late in a line, in its last eight or sixteen bytes.
        {";234567890\tx\n;234567890123456789\tx\n",
         "   1                        ;234567890      x\n"
         "   2                        ;234567890123456789     x\n",
         ""},
        // The line end is not shown, a CR of CRLF neither; another control
        // character shows as a space; a NUL ends the text as it ends the line.
        {"halt\r\nhalt \v; note\r\n",
         "   1  0000  E000            halt\n"
         "   2  0001  E000            halt  ; note\n",
         ""},
        {std::string("halt ; one\0two\nspop 2", 21),
         "   1  0000  E000            halt ; one\n"
         "   2  0001  E002            spop 2\n",
         ""},
        // An empty source gives no rows and an empty symbol table.
        {"", "", ""},
    };
    for (const listing_case& row : rows) {
        SCOPED_TRACE(row.source);
        assembly_options options;
        options.listing = true;
        options.symbol_map = true;
        assembly_result result = assemble_program(row.source, options);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.listing, row.listing + "\nSymbols:\n" + row.symbols);
        EXPECT_EQ(result.symbol_map, row.symbols);

        // The program writes the same listing from the file, whole to
        // standard output and piece by piece into a file, and the same map.
        temp_dir dir;
        write_file(dir.file("prog.s"), row.source);
        process_result run = run_assemble({"-l", "-", "prog.s"}, dir.path());
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.out, result.listing);
        run = run_assemble({"-l", "prog.lst", "-m", "prog.map", "prog.s"}, dir.path());
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(read_file(dir.file("prog.lst")), result.listing);
        EXPECT_EQ(read_file(dir.file("prog.map")), result.symbol_map);
    }
}

TEST(Listing, FileOfManyMegabytesIsTheTextInMemory)
{
    // Outputs larger than the pieces they are written in: a full memory
    // with many labels, one line whose tabs widen it to more than a
    // megabyte, its tab stops counted on across the pieces, and a label
    // whose name is written in parts.
    std::string full_memory;
    for (int i = 0; i < 65536 / 6; ++i)
        full_memory += "label" + std::to_string(i) + ": la $t0, label" + std::to_string(i % 7)
                       + " ; the address of one of the first labels\n";
    // ";a\ta\t...": the first tab widens to column 8, each later one by
    // seven; the blanks of the last are cut off with the row's end.
    std::string wide_line = ";";
    std::string wide_shown = ";a      ";
    for (int i = 0; i < 150000; ++i) {
        wide_line += "a\t";
        if (i > 0)
            wide_shown += i + 1 < 150000 ? "a       " : "a";
    }
    const std::string wide_source = "halt\n" + wide_line + "\nend:\n";
    // The same with a two-byte character for each a: its tab stops, counted
    // in characters, stay where they were across the pieces.
    auto two_byte_a = [](std::string text) {
        std::string out;
        for (char c : text)
            out += c == 'a' ? std::string("\xC3\xA9") : std::string(1, c);
        return out;
    };
    const std::string wide_accented = "halt\n" + two_byte_a(wide_line) + "\nend:\n";
    const std::pair<std::string, std::string> rows[] = {
        {"full memory", full_memory},
        {"wide line", wide_source},
        {"wide line of two-byte characters", wide_accented},
        {"label longer than a piece", "halt\n" + std::string(1200000, 'x') + ": halt\n"},
    };
    for (const auto& [what, source] : rows) {
        SCOPED_TRACE(what);
        assembly_options options;
        options.listing = options.symbol_map = true;
        const assembly_result result = assemble_program(source, options);
        ASSERT_EQ(result.status, 0) << result.message;
        EXPECT_GT(result.listing.size(), std::size_t{1} << 20);
        temp_dir dir;
        write_file(dir.file("prog.s"), source);
        process_result run = run_assemble({"-l", "prog.lst", "-m", "prog.map", "prog.s"}, dir.path());
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, "");
        const std::optional<std::string> listing = read_file(dir.file("prog.lst"));
        ASSERT_TRUE(listing.has_value());
        EXPECT_EQ(listing->size(), result.listing.size());
        EXPECT_TRUE(*listing == result.listing);
        EXPECT_EQ(read_file(dir.file("prog.map")), result.symbol_map);
    }
    const assembly_result wide = assemble_program(wide_source, [] {
        assembly_options options;
        options.listing = true;
        return options;
    }());
    EXPECT_EQ(wide.listing, "   1  0000  E000            halt\n"
                            "   2                        " + wide_shown + "\n"
                            "   3  0001                  end:\n\nSymbols:\n0001 end\n");
    const assembly_result accented = assemble_program(wide_accented, [] {
        assembly_options options;
        options.listing = true;
        return options;
    }());
    EXPECT_TRUE(accented.listing == "   1  0000  E000            halt\n"
                                    "   2                        " + two_byte_a(wide_shown) + "\n"
                                    "   3  0001                  end:\n\nSymbols:\n0001 end\n");
}

TEST(Listing, WidensItsColumnsForLongSourcesAndAFullMemory)
{
    // 10,000 lines need a fifth digit for every line number.
    std::string source;
    for (int i = 0; i < 10000; ++i)
        source += "noop\n";
    assembly_options options;
    options.listing = true;
    std::string listing = assemble_program(source, options).listing;
    EXPECT_EQ(listing.substr(0, 34), "    1  0000  0000            noop\n");
    EXPECT_NE(listing.find("\n10000  270F  0000            noop\n\nSymbols:\n"), std::string::npos);

    // A label after a full memory stands at 10000: a fifth address digit.
    source = "first:\n";
    for (int i = 0; i < 65536; ++i)
        source += ".dw 7\n";
    source += "end:\n";
    listing = assemble_program(source, options).listing;
    EXPECT_EQ(listing.substr(0, 37), "    1  00000                  first:\n");
    EXPECT_NE(listing.find("\n    2  00000  0007            .dw 7\n"), std::string::npos);
    EXPECT_NE(listing.find("\n65537  0FFFF  0007            .dw 7\n"
                           "65538  10000                  end:\n\nSymbols:\n0000 first\n10000 end\n"),
              std::string::npos)
        << listing.substr(listing.size() - 200);
}

namespace {

/// "PREFIX0:\n" to "PREFIX<count-1>:\n", a label to a line.
std::string numbered_labels(const std::string& prefix, int count)
{
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += prefix + std::to_string(i) + ":\n";
    return lines;
}

/// "PREFIX0\n" to "PREFIX<count-1>\n": the map lines of such labels.
std::string numbered_map(const std::string& prefix, int count)
{
    std::string lines;
    for (int i = 0; i < count; ++i)
        lines += prefix + std::to_string(i) + "\n";
    return lines;
}

} // namespace

TEST(SymbolMap, ListsEachLabelOnceByAddressThenDefinition)
{
    std::string many_labels;
    for (int i = 0; i < 5000; ++i)
        many_labels += "l" + std::to_string(i) + ":\n";
    std::string full_memory;
    for (int i = 0; i < 65536; ++i)
        full_memory += "halt\n";
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"b:\na:\nhalt\nc: .dw 1\n", "0000 b\n0000 a\n0001 c\n"},
        // Defined again: once, with the first address, which stands.
        {"x: halt\nx: halt\ny: beq $t0, $t0, x\n", "0000 x\n0002 y\n"},
        {"x:\nhalt\nx:\n", "0000 x\n"},
        // Names are shown as written, letter case kept.
        {"Loop: halt\nloop: halt\n1st:\n", "0000 Loop\n0001 loop\n0002 1st\n"},
        {"halt\n", ""},
        // A label after a full memory stands at 10000.
        {"start:\n" + full_memory + "end:\n", "0000 start\n10000 end\n"},
        // Defined again after its first definition has left the 4,096 most
        // recent ones, the second definition among the next 4,096: once.
        {"a: halt\n" + numbered_labels("l", 4095) + "a: noop\n" + numbered_labels("m", 4095),
         "0000 a\n" + numbered_map("0001 l", 4095) + numbered_map("0002 m", 4095)},
    };
    for (const auto& [source, map] : rows) {
        SCOPED_TRACE(source.substr(0, 60));
        assembly_options options;
        options.symbol_map = true;
        options.listing = true;
        assembly_result result = assemble_program(source, options);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.symbol_map, map);
        // The listing's symbol table is the same list.
        const std::string symbols = "\nSymbols:\n" + map;
        EXPECT_TRUE(result.listing.size() >= symbols.size()
                    && result.listing.compare(result.listing.size() - symbols.size(), symbols.size(), symbols) == 0)
            << result.listing.substr(result.listing.size() - std::min<std::size_t>(result.listing.size(), 200));
        // And the program writes the same map to standard output.
        temp_dir dir;
        write_file(dir.file("prog.s"), source);
        const process_result run = run_assemble({"-m", "-", "prog.s"}, dir.path());
        EXPECT_EQ(run.status, 0);
        EXPECT_TRUE(run.out == map) << run.out.substr(0, 200);
    }

    // A name defined again after thousands of others, and again later still.
    assembly_options options;
    options.symbol_map = true;
    std::string map = assemble_program("dup: halt\n" + many_labels + "dup: halt\n" + many_labels.substr(0, 100)
                                           + "dup:\nlast: halt\n",
                                       options)
                          .symbol_map;
    std::string expected = "0000 dup\n";
    for (int i = 0; i < 5000; ++i)
        expected += "0001 l" + std::to_string(i) + "\n";
    expected += "0002 last\n";
    EXPECT_EQ(map, expected);

    temp_dir dir;
    write_file(dir.file("prog.s"), "b:\na:\nhalt\n");
    process_result run = run_assemble({"-m", "-", "prog.s"}, dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "0000 b\n0000 a\n");
}

namespace {

struct warning_case {
    std::string source;
    std::string warnings; // every line, in the order found
};

std::string far_label_program()
{
    // la names a label at 4096: forward on line 1, backward on the last line.
    std::string source = "la $t0, far\n";
    for (int i = 0; i < 4090; ++i)
        source += ".dw 0\n";
    return source + "far: halt\nla $t1, far\n";
}

} // namespace

TEST(Warnings, NameTheTextThatIsAcceptedSilently)
{
    const std::vector<warning_case> rows = {
        // Text after the last operand that is not a comment.
        {".dw 1, 2, 3\n",
         "Line 1: warning: '1,' is not a decimal number; it reads as 1\n"
         "Line 1: warning: text '2, 3' after the last operand is ignored\n"},
        {"halt now\n", "Line 1: warning: text 'now' after the last operand is ignored\n"},
        {"noop\tand more \r\n", "Line 1: warning: text 'and more' after the last operand is ignored\n"},
        {"add $t0,$t1,$t2 $t3\n", "Line 1: warning: text '$t3' after the last operand is ignored\n"},
        {"add $t0,$t1,$t2)\n", "Line 1: warning: text ')' after the last operand is ignored\n"},
        {"jalr $ra, $t0 $t1\n", "Line 1: warning: text '$t1' after the last operand is ignored\n"},
        {"spop 1 2\n", "Line 1: warning: text '2' after the last operand is ignored\n"},
        {"L: la $t0, L extra\n", "Line 1: warning: text 'extra' after the last operand is ignored\n"},
        {"lw $t0, 4($sp) 8\n", "Line 1: warning: text '8' after the last operand is ignored\n"},
        // A number whose text has no digits or characters after them.
        {"addi $t0, $t0, 0x10\n", "Line 1: warning: '0x10' is not a decimal number; it reads as 0\n"},
        {".dw 12abc\n", "Line 1: warning: '12abc' is not a decimal number; it reads as 12\n"},
        {".dw x\n", "Line 1: warning: 'x' is not a decimal number; it reads as 0\n"},
        {".word ;\n", "Line 1: warning: '' is not a decimal number; it reads as 0\n"},
        {"spop go\n", "Line 1: warning: 'go' is not a decimal number; it reads as 0\n"},
        {"beq $t0, $t0, -\n", "Line 1: warning: '-' is not a decimal number; it reads as 0\n"},
        {"lw $t0, 4x($sp)\n", "Line 1: warning: '4x' is not a decimal number; it reads as 4\n"},
        // lw and sw with a base register that lacks its ')'.
        {"lw $t0, 4($sp\n", "Line 1: warning: base register '$sp' lacks its closing ')'\n"},
        {"sw $t0, 4($sp ; c\n", "Line 1: warning: base register '$sp' lacks its closing ')'\n"},
        {"sw $t0, 4($sp $t1\n",
         "Line 1: warning: base register '$sp' lacks its closing ')'\n"
         "Line 1: warning: text '$t1' after the last operand is ignored\n"},
        // A label defined again: the first definition stands.
        {"x: halt\nhalt\nx: halt\nx:\n",
         "Line 3: warning: label 'x' is defined again; its definition on line 1 stands\n"
         "Line 4: warning: label 'x' is defined again; its definition on line 1 stands\n"},
        // A label named like a number.
        {"1st: halt\n",
         "Line 1: warning: label '1st' begins with a digit or a sign, so a reference to it reads as a number\n"},
        {"-a:\n+b: halt\n",
         "Line 1: warning: label '-a' begins with a digit or a sign, so a reference to it reads as a number\n"
         "Line 2: warning: label '+b' begins with a digit or a sign, so a reference to it reads as a number\n"},
        // la of a label at 4096 or above; the forward one is found at the
        // definition and names the line of the la.
        {far_label_program(),
         "Line 1: warning: la of label 'far' at address 4096 loads 0: bits 15-12 of the address are dropped\n"
         "Line 4093: warning: la of label 'far' at address 4096 loads 0: bits 15-12 of the address are dropped\n"},
        // What draws no warning.
        {"add $t0,$t1,$t2 ; c\nadd $t0,$t1,$t2;c\nadd $t0,$t1,$t2 #c\nhalt ! c\nlw $t0, 4($sp) # c\n"
         "sw $t0, -4($sp )\nlw $t0, +4($sp)\nspop 1;c\n.word 5 ;c\n.dw -7\t\r\nx: .dw 1\ny:\nla $t0, y\n"
         "a1: halt\n_2: halt\nL: la $t0, L\n",
         ""},
        {"", ""},
    };
    for (const warning_case& row : rows) {
        SCOPED_TRACE(row.source.substr(0, 80));
        const assembly_result quiet = assemble_program(row.source, {});
        assembly_options options;
        options.warnings = true;
        const assembly_result result = assemble_program(row.source, options);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.message, "");
        EXPECT_EQ(result.warnings, row.warnings);
        EXPECT_EQ(quiet.warnings, "");
        EXPECT_EQ(result.image, quiet.image); // warnings never change the image

        temp_dir dir;
        write_file(dir.file("prog.s"), row.source);
        process_result run = run_assemble({"-W", "prog.s"}, dir.path());
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.err, row.warnings);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(read_file(dir.file("prog.hex")), quiet.image);
        // Without -W the same source is quiet.
        run = run_assemble({"-o", "-", "prog.s"}, dir.path());
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, quiet.image);
    }
}

TEST(Warnings, AsErrorsFailTheRunAndWriteNothing)
{
    struct row_case {
        std::string source;
        int status;
        std::string err;
    };
    const std::vector<row_case> rows = {
        {"halt now\nspop go\n",
         1,
         "Line 1: warning: text 'now' after the last operand is ignored\n"
         "Line 2: warning: 'go' is not a decimal number; it reads as 0\n"},
        // An error still stops the run, after the warnings found before it.
        {"halt now\nadd $t0\nspop go\n",
         1,
         "Line 1: warning: text 'now' after the last operand is ignored\n"
         "Line 2: Malformed instruction or incorrect number of arguments\n"},
        {"halt\n", 0, ""},
    };
    for (const row_case& row : rows) {
        SCOPED_TRACE(row.source);
        for (const std::vector<std::string>& flags :
             {std::vector<std::string>{"-Werror"}, std::vector<std::string>{"-W", "-Werror"}}) {
            temp_dir dir;
            write_file(dir.file("prog.s"), row.source);
            write_file(dir.file("prog.hex"), "old image");
            std::vector<std::string> args = flags;
            args.insert(args.end(), {"-l", "prog.lst", "prog.s"});
            process_result run = run_assemble(args, dir.path());
            EXPECT_EQ(run.status, row.status);
            EXPECT_EQ(run.err, row.err);
            EXPECT_EQ(run.out, "");
            if (row.status != 0) {
                EXPECT_EQ(read_file(dir.file("prog.hex")), "old image");
                EXPECT_FALSE(read_file(dir.file("prog.lst")).has_value());
            } else {
                EXPECT_EQ(read_file(dir.file("prog.hex")), "E000 ");
            }
        }
        assembly_options options;
        options.warnings_are_errors = true;
        options.listing = options.symbol_map = true;
        const assembly_result result = assemble_program(row.source, options);
        EXPECT_EQ(result.status, row.status);
        EXPECT_EQ(result.warnings + result.message, row.err);
        if (row.status != 0) {
            EXPECT_EQ(result.image, "");
            EXPECT_EQ(result.listing, "");
        }
    }
}

TEST(CommandLineOptions, AnOutputThatCannotBeWrittenLeavesEveryOldOneAsItWas)
{
    temp_dir dir;
    write_file(dir.file("prog.s"), "x: halt\n");
    write_file(dir.file("prog.hex"), "old image");
    write_file(dir.file("prog.lst"), "old listing");
    std::filesystem::create_directories(dir.file("map.d"));
    const std::set<std::string> before = files_in(dir.path());
    process_result run = run_assemble({"-l", "prog.lst", "-m", "map.d", "prog.s"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "Could not open output file for writing.\n");
    EXPECT_EQ(read_file(dir.file("prog.hex")), "old image");
    EXPECT_EQ(read_file(dir.file("prog.lst")), "old listing");
    EXPECT_EQ(files_in(dir.path()), before);
}

// Where Icarus Verilog is installed, a readmemh image is loaded by a real
// $readmemh into a memory larger than the program, every word read back
// (an empty image leaves the memory unset), and the load gives no warning
// about a file shorter than the memory.
TEST(ImageFormats, ReadmemhLoadsIntoVerilog)
{
    {
        temp_dir dir;
        if (run_process("/bin/sh", {"-c", "command -v iverilog && command -v vvp"}, dir.path()).status != 0)
            GTEST_SKIP() << "iverilog is not installed";
    }
    struct row {
        std::string source;
        int words_shown;
        std::string out;
    };
    const row rows[] = {
        {"tests/formats/nine.s", 9, "4c05\n0ec6\nffff\n1234\nacfb\ne001\n0000\n00ff\ne000\n"},
        {"tests/formats/empty.s", 1, "xxxx\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.source);
        temp_dir dir;
        write_file(dir.file("prog.s"), expected_file(r.source));
        ASSERT_EQ(run_assemble({"-f", "readmemh", "-o", "image.mem", "prog.s"}, dir.path()).status, 0);
        write_file(dir.file("load.v"), "module load;\n"
                                       "  reg [15:0] memory [0:65535];\n"
                                       "  integer i;\n"
                                       "  initial begin\n"
                                       "    $readmemh(\"image.mem\", memory);\n"
                                       "    for (i = 0; i < "
                                           + std::to_string(r.words_shown)
                                           + "; i = i + 1) $display(\"%h\", memory[i]);\n"
                                             "  end\n"
                                             "endmodule\n");
        process_result run =
            run_process("/bin/sh", {"-c", "iverilog -o load.vvp load.v && vvp -n load.vvp"}, dir.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, r.out);
    }
}
