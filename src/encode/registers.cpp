/*
 * Reports a bad register name as a fatal error on the current line.
 */
#include "common/fatal.h"
#include "common/state.h"
#include "encode/encode.h"

void unknown_register(std::string_view name)
{
    fatal_error(diagnostic_kind::register_name, {line_number, name}, {.token = name});
}
