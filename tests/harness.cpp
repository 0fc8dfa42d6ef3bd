#include "harness.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <span>
#include <sstream>
#include <csignal>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/fatal.h"
#include "common/hex.h"
#include "common/state.h"
#include "driver/driver.h"

temp_dir::temp_dir()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/assemble-test-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

temp_dir::~temp_dir()
{
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void restore_default_signals()
{
    sigset_t set;
    sigemptyset(&set);
    for (int signal_number : {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGALRM, SIGUSR1, SIGUSR2, SIGXFSZ}) {
        ::signal(signal_number, SIG_DFL);
        sigaddset(&set, signal_number);
    }
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

process_result run_process(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                           const process_limits& limits)
{
    temp_dir capture;
    const std::string out_path = capture.file("stdout");
    const std::string err_path = capture.file("stderr");
    pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        restore_default_signals();
        int in = ::open("/dev/null", O_RDONLY);
        int out = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0
            || ::chdir(cwd.c_str()) != 0)
            ::_exit(126);
        auto set_limit = [](int resource, long bytes) {
            struct rlimit limit {static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
            if (::setrlimit(resource, &limit) != 0)
                ::_exit(126);
        };
        if (limits.file_size) {
            // A write past the limit then fails with EFBIG instead of a signal.
            ::signal(SIGXFSZ, limits.killed_past_file_size ? SIG_DFL : SIG_IGN);
            set_limit(RLIMIT_FSIZE, *limits.file_size);
        }
        if (limits.address_space)
            set_limit(RLIMIT_AS, *limits.address_space);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& arg : args)
            argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int wait_status = 0;
    while (::waitpid(child, &wait_status, 0) < 0)
        if (errno != EINTR)
            throw std::runtime_error("waitpid failed");
    process_result result;
    result.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
    result.out = read_file(out_path).value_or("");
    result.err = read_file(err_path).value_or("");
    return result;
}

process_result run_assemble(const std::vector<std::string>& args, const std::string& cwd,
                            const process_limits& limits)
{
    return run_process(ASSEMBLE_BINARY, args, cwd, limits);
}

void write_file(const std::string& path, const std::string& content)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!file)
        throw std::runtime_error("cannot write " + path);
}

std::optional<std::string> read_file(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

std::vector<std::string> folder_entries(const std::string& path)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

const std::string previous_output = "previous output, must survive a failed run";

std::string shown(const std::string& text)
{
    return text.size() > 200 ? text.substr(0, 200) + "... (" + std::to_string(text.size()) + " bytes)" : text;
}

} // namespace

void expect_assembles(const source_case& row)
{
    temp_dir dir;
    write_file(dir.file("prog.s"), row.source);
    // Longer than any new output, so that a tail left of it would show.
    const std::string stale = previous_output + std::string(row.expected_hex ? row.expected_hex->size() : 0, '#');
    write_file(dir.file("prog.hex"), stale);
    process_result result = run_assemble({"prog.s"}, dir.path());
    EXPECT_EQ(result.out, "");
    std::optional<std::string> output = read_file(dir.file("prog.hex"));
    if (row.expected_hex) {
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, "");
        ASSERT_TRUE(output.has_value());
        EXPECT_EQ(shown(*output), shown(*row.expected_hex));
        EXPECT_EQ(*output, *row.expected_hex);
    } else {
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, row.expected_error);
        EXPECT_EQ(output, stale);
    }
    EXPECT_EQ(folder_entries(dir.path()), (std::vector<std::string>{"prog.hex", "prog.s"}));
}

void expect_assembles_in_process(const source_case& row)
{
    reset_assembler();
    std::string message;
    try {
        assemble_text(row.source);
    } catch (const assembly_error& error) {
        message = error.message();
    }
    if (row.expected_hex) {
        EXPECT_EQ(message, "");
        const std::string words = hex_image(std::span(memory_image.data(), location_counter));
        EXPECT_EQ(shown(words), shown(*row.expected_hex));
    } else {
        EXPECT_EQ(message, row.expected_error);
    }
}

void expect_table(const std::vector<source_case>& rows)
{
    for (const source_case& row : rows) {
        SCOPED_TRACE("source: " + shown(row.source));
        expect_assembles(row);
        expect_assembles_in_process(row);
    }
}

std::string hex_of(const std::vector<unsigned>& words)
{
    std::vector<std::uint16_t> image;
    for (unsigned word : words)
        image.push_back(static_cast<std::uint16_t>(word));
    return hex_image(image);
}
