// disassemble FILE.hex: prints an assembly source that assembles back to
// FILE.hex byte for byte, or reports the first error on standard error
// with exit status 1.
#include <cstdio>
#include <string>

#include "disassemble/disassemble.h"

int main(int argc, char** argv)
{
    run_result result = run_disassembler(argc, argv);
    int status = result.status;
    const std::string& message = result.message;
    const std::string& output = result.output;
    if (!message.empty())
        std::fwrite(message.data(), 1, message.size(), stderr);
    bool written = output.empty() || std::fwrite(output.data(), 1, output.size(), stdout) == output.size();
    if (std::fflush(stdout) != 0)
        written = false;
    if (!written) {
        std::fputs("Could not write to standard output.\n", stderr);
        status = 1;
    }
    return status;
}
