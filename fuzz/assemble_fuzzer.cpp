// Feeds arbitrary bytes as a source file through the assembler's own run
// (file reading, assembling, output writing) and checks the result, not
// only the absence of a crash:
// - success: no message, an output of "XXXX " groups of upper-case hex
//   digits, at most 65,536 of them;
// - failure: exactly one message line, ending in its newline, and no
//   output file;
// - the same input assembled again gives the same result;
// and the same at the extended level (--extended), where a failure in an
// included file is reported with the chain of includes before its line.
// Its work folder in TMPDIR is removed when the run ends.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "driver/driver.h"

namespace {

std::string work_dir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/assemble-fuzz-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        std::abort();
    return pattern;
}

const std::string dir = work_dir();
const std::string source_path = dir + "/input.s";
const std::string output_path = dir + "/input.hex";

/// Removes the work folder, with whatever is in it, when the run ends.
struct work_dir_removal {
    ~work_dir_removal()
    {
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
} const remove_work_dir_at_exit;

bool read_output(std::string& content)
{
    std::ifstream file(output_path, std::ios::binary);
    if (!file)
        return false;
    std::ostringstream text;
    text << file.rdbuf();
    content = text.str();
    return true;
}

bool is_hex_image(const std::string& text)
{
    if (text.size() % 5 != 0 || text.size() / 5 > 65536)
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool ok = i % 5 == 4 ? c == ' ' : ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F'));
        if (!ok)
            return false;
    }
    return true;
}

struct outcome {
    run_result result;
    bool has_output;
    std::string output;
};

outcome outcome_of_run(const std::uint8_t* data, std::size_t size, bool extended)
{
    std::remove(output_path.c_str());
    {
        std::ofstream source(source_path, std::ios::binary | std::ios::trunc);
        source.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const char* argv[] = {"assemble", source_path.c_str(), nullptr};
    const char* extended_argv[] = {"assemble", "--extended", source_path.c_str(), nullptr};
    outcome o{extended ? run_assembler(3, extended_argv) : run_assembler(2, argv), false, {}};
    o.has_output = read_output(o.output);
    return o;
}

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

/// Checks one level's run of the input, and that a second run agrees.
void check_level(const std::uint8_t* data, std::size_t size, bool extended)
{
    outcome first = outcome_of_run(data, size, extended);
    if (first.result.status == 0) {
        check(first.result.message.empty(), "a successful run reports nothing");
        check(first.has_output, "a successful run writes its output");
        check(is_hex_image(first.output), "the output is words of four upper-case hex digits and a space");
    } else {
        const std::string& message = first.result.message;
        check(first.result.status == 1, "a failed run ends with status 1");
        check(!message.empty() && message.back() == '\n', "a failure message ends with its newline");
        // Before the line of an error in an included file, the chain.
        std::string_view last(message);
        last.remove_suffix(1);
        std::size_t line_start = 0;
        if (extended && last.rfind('\n') != std::string_view::npos) {
            check(last.rfind("In file included from ", 0) == 0, "an error on more lines names its includes");
            line_start = last.rfind('\n') + 1;
            last.remove_prefix(line_start);
            last.remove_prefix(std::min(last.size(), last.find(": ") + 2));
        }
        // (A file name's line feed is written as the escape \n.)
        check(last.find('\n') == std::string_view::npos, "a failure is reported on exactly one line");
        check(last.rfind("Line ", 0) == 0 || (!last.empty() && last[0] >= '0' && last[0] <= '9'),
              "a source failure names its line");
        check(!first.has_output, "a failed run writes no output");
    }
    outcome again = outcome_of_run(data, size, extended);
    check(again.result.status == first.result.status && again.result.message == first.result.message
              && again.output == first.output,
          "the same source gives the same result again");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    check_level(data, size, false);
    check_level(data, size, true);
    return 0;
}
