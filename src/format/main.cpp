// assemble-format [-i | --check] [FILE...]: lays out assembly sources in
// the one layout, to standard output, in place, or only checked.
#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "format/command.h"

namespace {

bool read_standard_input(std::string& text)
{
    char block[1 << 16];
    for (;;) {
        const ssize_t got = ::read(STDIN_FILENO, block, sizeof block);
        if (got == 0)
            return true;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        text.append(block, static_cast<std::size_t>(got));
    }
}

} // namespace

int main(int argc, char** argv)
{
    run_result result = run_formatter(argc, argv, &read_standard_input);
    if (!result.message.empty())
        std::fwrite(result.message.data(), 1, result.message.size(), stderr);
    bool written = result.output.empty()
                   || std::fwrite(result.output.data(), 1, result.output.size(), stdout) == result.output.size();
    if (std::fflush(stdout) != 0)
        written = false;
    if (!written) {
        std::fputs("Could not write to standard output.\n", stderr);
        result.status = 2;
    }
    return result.status;
}
