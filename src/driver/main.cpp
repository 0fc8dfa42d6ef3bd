// assemble FILE.s: writes FILE.hex beside the source, or reports the first
// error on standard error with exit status 1.
#include <cstdio>

#include "driver/driver.h"

int main(int argc, char** argv)
{
    run_result result = run_assembler(argc, argv);
    if (!result.message.empty())
        std::fwrite(result.message.data(), 1, result.message.size(), stderr);
    return result.status;
}
