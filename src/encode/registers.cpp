#include "common/fatal.h"
#include "common/state.h"
#include "encode/encode.h"
#include "encode/tables.h"
#include "parse/tokens.h"

namespace {

constexpr name_index<register_names.size()> register_index(register_names);

} // namespace

std::uint8_t register_number(std::string_view name)
{
    // Only a space ends the name: a tab or carriage return stays part of it.
    const std::string_view cut = cut_at_space(name);
    if (int number = register_index.find(cut); number >= 0)
        return static_cast<std::uint8_t>(number);
    fatal_error("Line %d: Unrecognized register name '%s'\n", {line_number, cut});
}
