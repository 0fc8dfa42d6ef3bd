#include "common/fatal.h"
#include "common/state.h"
#include "encode/encode.h"

void unknown_register(std::string_view name)
{
    fatal_error_at(name, "Line %d: Unrecognized register name '%s'\n", {line_number, name});
}
