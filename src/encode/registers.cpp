#include "common/fatal.h"
#include "common/state.h"
#include "encode/encode.h"
#include "encode/tables.h"
#include "parse/tokens.h"

std::uint8_t register_number(std::string_view name)
{
    // Only a space ends the name: a tab or carriage return stays part of it.
    std::string_view cut = name.substr(0, name.find(' '));
    for (std::size_t number = 0; number < register_names.size(); ++number)
        if (equals_ignore_case(cut, register_names[number]))
            return static_cast<std::uint8_t>(number);
    fatal_error("Line %d: Unrecognized register name '%s'\n", {line_number, cut});
}
