#include "common/fatal.h"
#include "common/state.h"
#include "common/text.h"
#include "encode/encode.h"

namespace {

constexpr name_index<register_names.size()> register_index(register_names);

} // namespace

std::uint8_t register_number(std::string_view name)
{
    if (int number = register_index.find(name); number >= 0)
        return static_cast<std::uint8_t>(number);
    fatal_error("Line %d: Unrecognized register name '%s'\n", {line_number, name});
}
