// Data directives: one signed value, range-checked by directive, stored as
// the low 16 bits of its two's complement in one word.
#include "common/fatal.h"
#include "common/state.h"
#include "common/text.h"
#include "encode/encode.h"

namespace {

/// The directive names, found ignoring letter case by one hash.
constexpr auto directive_index = name_index<directive_table.size()>([] {
    std::array<std::string_view, directive_table.size()> names{};
    for (std::size_t i = 0; i < directive_table.size(); ++i)
        names[i] = directive_table[i].name;
    return names;
}());

} // namespace

namespace {

/// Ends the statement with the error of `kind`, naming `token`. Out of
/// line, so that storing a value stays as small as it was.
[[noreturn, gnu::cold, gnu::noinline]] void directive_error(diagnostic_kind kind, std::string_view token,
                                                           std::initializer_list<message_arg> args)
{
    fatal_error(kind, args, {.token = token});
}

} // namespace

void emit_data(std::string_view directive, std::optional<std::string_view> value)
{
    const int row = directive_index.find(directive);
    // The name is settled before the value is looked at.
    if (row < 0)
        directive_error(diagnostic_kind::unknown_directive, directive, {line_number, directive});
    const directive_info* info = &directive_table[static_cast<std::size_t>(row)];
    if (!value)
        directive_error(diagnostic_kind::missing_value, directive, {line_number, directive});

    converted_number number = read_number(*value);
    if (number.out_of_32_bits || number.value < info->min_value || number.value > info->max_value)
        directive_error(diagnostic_kind::data_range, *value, {line_number});

    emit_word(static_cast<std::uint16_t>(static_cast<std::uint32_t>(number.value)));
}
