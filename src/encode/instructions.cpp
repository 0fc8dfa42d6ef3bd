// The statement encoder: the operands of one statement to its words.
//
// The order of the checks is part of the interface, since the first failing
// one is the one reported: missing operands first, then registers (for
// three-register forms the last written first), then the low-field number,
// then room in memory, and only then is a label operand looked up.
#include "common/fatal.h"
#include "common/state.h"
#include "common/text.h"
#include "encode/encode.h"

namespace {

/// Width of the load-address sequence that `la` stands for.
constexpr std::uint32_t load_address_words = 6;

/// Warns that a negative number does not fit the low field as a signed
/// number, so its sign is lost; or that a branch's offset beyond 15 reads
/// as a negative one.
[[gnu::cold, gnu::noinline]] void warn_of_low_bits(std::string_view text, std::int32_t value, reference_kind kind)
{
    const auto stored = static_cast<std::int64_t>(static_cast<std::uint32_t>(value) & low_field_mask);
    // The text is not shown; it is passed so the warning knows its place.
    if (value < min_signed_low_field)
        warn(diagnostic_kind::five_bits_signed, {value, stored, text});
    else if (kind == reference_kind::branch && value > max_signed_low_field)
        warn(diagnostic_kind::branch_offset_wraps, {value, stored - (std::int64_t{low_field_mask} + 1), text});
}

/// Ends the statement with the error of `kind` about the number `text`,
/// read as `value`. Out of line, as every error is, so that the encoder
/// stays as small as it was.
[[noreturn, gnu::cold, gnu::noinline]] void out_of_range(diagnostic_kind kind, std::string_view text, std::int64_t value)
{
    fatal_error(kind, {line_number, value}, {.token = text});
}

/// Ends the statement of `row` that lacks an operand.
[[noreturn, gnu::cold, gnu::noinline]] void operand_missing(const statement_info& row)
{
    fatal_error(diagnostic_kind::operand_count, {line_number, row.mnemonic});
}

/// Completes a template word whose low field is a number or a label; a
/// label makes a reference of `kind`.
void encode_low_field(std::uint16_t template_word, std::string_view text, reference_kind kind)
{
    if (!starts_like_number(text.front())) {
        const std::uint32_t address = reserve_words(1);
        refer_to_label(text, {kind, address, template_word, 0});
        return;
    }
    converted_number number = read_number(text);
    if (number.out_of_32_bits || number.value > static_cast<std::int32_t>(low_field_mask))
        out_of_range(diagnostic_kind::immediate_range, text, number.value);
    if (warnings_enabled()) [[unlikely]]
        warn_of_low_bits(text, number.value, kind);
    // A negative number keeps the low five bits of its two's complement.
    auto low_field = static_cast<std::uint16_t>(static_cast<std::uint32_t>(number.value) & low_field_mask);
    emit_word(static_cast<std::uint16_t>(template_word | low_field));
}

std::uint16_t with_registers(const statement_info& row, unsigned ra, unsigned rb, unsigned low_field = 0)
{
    return static_cast<std::uint16_t>(row.word | instruction_word(0, ra, rb, low_field));
}

} // namespace

void encode_statement(const statement_info& row, const operands& operands)
{
    // All three tested without a branch each: the count differs from line
    // to line, and a loop over it would be mispredicted at its end.
    bool missing = false;
    for (std::size_t i = 0; i < max_operands; ++i)
        missing |= i < row.operand_count && !operands[i].text;
    if (missing)
        operand_missing(row);
    const operand& first = operands[0];
    const operand& second = operands[1];
    const operand& third = operands[2];
    switch (row.form) {
    case operand_form::three_registers: {
        std::uint8_t rc = register_number(third);
        std::uint8_t rb = register_number(second);
        std::uint8_t ra = register_number(first);
        emit_word(with_registers(row, ra, rb, rc));
        return;
    }
    case operand_form::registers_and_value:
    case operand_form::registers_and_target:
    case operand_form::value_and_base: {
        // lw and sw write their base register last, in parentheses, and
        // their value second; it is still the second register field.
        const bool base_last = row.form == operand_form::value_and_base;
        std::uint8_t rb = base_last ? register_number(third) : register_number(second);
        std::uint8_t ra = register_number(first);
        const reference_kind kind =
            row.form == operand_form::registers_and_target ? reference_kind::branch : reference_kind::plain;
        encode_low_field(with_registers(row, ra, rb), base_last ? *second.text : *third.text, kind);
        return;
    }
    case operand_form::two_registers: {
        std::uint8_t rb = register_number(second);
        std::uint8_t ra = register_number(first);
        emit_word(with_registers(row, ra, rb));
        return;
    }
    case operand_form::control_code: {
        converted_number code = read_number(*first.text);
        if (code.out_of_32_bits || code.value < 0 || code.value > max_control_code)
            out_of_range(diagnostic_kind::control_code_range, *first.text, code.value);
        emit_word(with_registers(row, 0, 0, static_cast<unsigned>(code.value)));
        return;
    }
    case operand_form::no_operands:
        emit_word(row.word);
        return;
    case operand_form::load_address: {
        std::uint8_t la_register = register_number(first);
        const std::uint32_t address = reserve_words(load_address_words);
        refer_to_label(*second.text, {reference_kind::load_address, address, 0, la_register});
        return;
    }
    }
}
