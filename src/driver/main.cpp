// assemble FILE.s: writes FILE.hex beside the source, or reports the first
// error on standard error with exit status 1. With options, also a
// listing, a symbol map, other image formats and warnings.
#include "driver/driver.h"

int main(int argc, char** argv)
{
    return finish_run(run_assembler(argc, argv));
}
