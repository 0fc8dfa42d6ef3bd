// assemble-format [-i | --check] [FILE...]: lays out assembly sources in
// the one layout, to standard output, in place, or only checked.
#include <cerrno>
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
    // A failed write to standard output is trouble, status 2, as a file
    // that cannot be written is.
    return finish_run(run_formatter(argc, argv, &read_standard_input), 2);
}
