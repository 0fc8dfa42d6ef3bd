#include "common/files.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/fatal.h"

namespace {

[[noreturn]] void cannot_open(const char* path)
{
    fatal_error(diagnostic_kind::source_unreadable, {path});
}

} // namespace

int finish_run(const run_result& result, int write_failure_status)
{
    if (!result.message.empty())
        std::fwrite(result.message.data(), 1, result.message.size(), stderr);
    bool written = result.output.empty()
                   || std::fwrite(result.output.data(), 1, result.output.size(), stdout) == result.output.size();
    if (std::fflush(stdout) != 0)
        written = false;
    if (!written) {
        std::fputs("Could not write to standard output.\n", stderr);
        return write_failure_status;
    }
    return result.status;
}

file_descriptor::~file_descriptor()
{
    if (fd_ >= 0)
        ::close(fd_);
}

int file_descriptor::release()
{
    int fd = fd_;
    fd_ = -1;
    return fd;
}

file_descriptor open_source(const char* path)
{
    file_descriptor source(::open(path, O_RDONLY | O_CLOEXEC));
    if (source.get() < 0)
        cannot_open(path);
    return source;
}

std::size_t read_block(const file_descriptor& source, const char* path, char* buffer, std::size_t size)
{
    for (;;) {
        ssize_t got = ::read(source.get(), buffer, size);
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            cannot_open(path);
    }
}

std::string read_whole_file(const char* path)
{
    file_descriptor source = open_source(path);
    std::string text;
    char block[1 << 16];
    while (std::size_t got = read_block(source, path, block, sizeof block))
        text.append(block, got);
    return text;
}

std::optional<std::size_t> regular_file_size(const file_descriptor& source)
{
    struct stat info {};
    if (::fstat(source.get(), &info) == 0 && S_ISREG(info.st_mode))
        return static_cast<std::size_t>(info.st_size);
    return std::nullopt;
}
