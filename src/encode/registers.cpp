#include "common/fatal.h"
#include "common/state.h"
#include "encode/encode.h"
#include "encode/tables.h"
#include "parse/tokens.h"

namespace {

constexpr std::array<std::uint64_t, register_names.size()> register_keys = [] {
    std::array<std::uint64_t, register_names.size()> keys{};
    for (std::size_t number = 0; number < register_names.size(); ++number)
        keys[number] = folded_key(register_names[number]);
    return keys;
}();

} // namespace

std::uint8_t register_number(std::string_view name)
{
    // Only a space ends the name: a tab or carriage return stays part of it.
    std::string_view cut = cut_at_space(name);
    const std::uint64_t key = folded_key(cut);
    for (std::size_t number = 0; number < register_keys.size(); ++number)
        if (key == register_keys[number])
            return static_cast<std::uint8_t>(number);
    fatal_error("Line %d: Unrecognized register name '%s'\n", {line_number, cut});
}
