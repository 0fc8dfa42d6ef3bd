// Data directives: one signed value, range-checked by directive, stored as
// the low 16 bits of its two's complement in one word.
#include "common/fatal.h"
#include "common/state.h"
#include "common/text.h"
#include "encode/encode.h"

void emit_data(std::string_view directive, std::optional<std::string_view> value)
{
    const directive_info* info = nullptr;
    for (const directive_info& candidate : directive_table)
        if (equals_ignore_case(directive, candidate.name)) {
            info = &candidate;
            break;
        }
    // The name is settled before the value is looked at.
    if (info == nullptr)
        fatal_error("Line %d: Unknown data type '%s'\n", {line_number, directive});
    if (!value)
        malformed_statement();

    converted_number number = read_number(*value);
    if (number.out_of_32_bits || number.value < info->min_value || number.value > info->max_value)
        fatal_error("Line %d: Data value out of range for the specified data type\n", {line_number});

    emit_word(static_cast<std::uint16_t>(static_cast<std::uint32_t>(number.value)));
}
