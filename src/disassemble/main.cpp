// disassemble FILE.hex: prints an assembly source that assembles back to
// FILE.hex byte for byte, or reports the first error on standard error
// with exit status 1.
#include "disassemble/disassemble.h"

int main(int argc, char** argv)
{
    return finish_run(run_disassembler(argc, argv));
}
