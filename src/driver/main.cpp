// assemble FILE.s: writes FILE.hex beside the source, or reports the first
// error on standard error with exit status 1. With options, also a
// listing, a symbol map, other image formats and warnings.
#include <cstdio>

#include "driver/driver.h"

int main(int argc, char** argv)
{
    run_result result = run_assembler(argc, argv);
    if (!result.message.empty())
        std::fwrite(result.message.data(), 1, result.message.size(), stderr);
    bool written = result.output.empty()
                   || std::fwrite(result.output.data(), 1, result.output.size(), stdout) == result.output.size();
    if (std::fflush(stdout) != 0)
        written = false;
    if (!written) {
        std::fputs("Could not write to standard output.\n", stderr);
        result.status = 1;
    }
    return result.status;
}
