// The extended language's encoder: values from expressions, fixups that
// wait for a symbol, constants, layout and strings.
//
// Every fixup is kept in `fixups` under its number (its ticket), so a
// ticket made earlier is always reported first. put_value is the one place
// where a value meets the field it goes into.
#include "encode/extended.h"

#include <algorithm>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/fatal.h"
#include "common/hex.h"
#include "common/source_events.h"
#include "common/state.h"
#include "common/warnings.h"
#include "encode/encode.h"
#include "labels/symbols.h"

namespace {

/// What a value is put to.
enum class value_use : std::uint8_t { low_field, branch, control_code, load_address, data, constant };

struct fixup {
    value_use use;
    std::uint32_t address;       // its first word; `.` of its expression
    std::uint16_t template_word; // low field, branch, control code: the word with its low field empty
    std::uint8_t la_register;
    const directive_info* directive; // data
    std::int64_t line;
    std::string constant; // constant: its name
    expression value;
};

std::vector<fixup> fixups;

/// The constants declared by `.equ` (defined, or waiting for a symbol),
/// with their lines: a name is declared once.
struct text_hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
std::unordered_map<std::string, std::int64_t, text_hash, std::equal_to<>> declared_constants;

/// Names defined while others are being completed: their waiting fixups
/// are taken in turn, by one loop, so that a chain of constants each
/// waiting for the last never recurses.
std::deque<std::string> newly_defined;
bool completing = false;

/// Statements that wrote words: where, and on which line. The location
/// counter moves back only by `.org`, so a statement can write a word
/// written before only below the highest address reached.
struct written_span {
    std::uint32_t start;
    std::uint32_t end;
    std::int64_t line;
};
std::vector<written_span> written;
std::uint32_t highest_written = 0;

std::optional<symbol_value> lookup(std::string_view name)
{
    return symbol_value_of(name);
}

/// " (N = 10, M = 2)": the values of the symbols of `e`, or nothing.
std::string values_of(const expression& e)
{
    const std::string values = symbol_values_text(e, lookup);
    return values.empty() ? std::string() : " (" + values + ")";
}

/// " from 'N*4' (N = 10)": the expression, and the values of its symbols;
/// nothing for a number written alone, which the value shows.
std::string from(const expression& e)
{
    return e.is_plain_number() ? std::string() : " from '" + brief(e.text) + "'" + values_of(e);
}

/// Reports a fault of fixup `f`: at once, naming `token`, when it is the
/// line's own; for its own line, when it waited (the defining line goes on).
[[gnu::cold]] void fixup_error(const fixup& f, std::optional<std::string_view> token, diagnostic_kind kind,
                               std::initializer_list<message_arg> args)
{
    if (f.line != line_number || !token)
        report_error(kind, args);
    else
        fatal_error(kind, args, {.token = *token});
}

void wake(std::string_view name);

/// Puts `v`, the value of `f`'s expression `e`, to its use.
void put_value(const fixup& f, const expression& e, symbol_value v, std::optional<std::string_view> token)
{
    const std::int64_t line = f.line;
    switch (f.use) {
    case value_use::low_field:
    case value_use::branch: {
        std::int64_t field = v.value;
        if (f.use == value_use::branch && v.weight != 0) {
            field = std::int64_t{v.value} - f.address - 1;
            if (field < -max_branch_distance || field > max_branch_distance) {
                fixup_error(f, token, diagnostic_kind::branch_target_range,
                            {line, "'" + brief(e.text) + "'", values_of(e), field});
                return;
            }
        } else if (v.value > static_cast<std::int32_t>(low_field_mask) || (v.weight != 0 && v.value < 0)) {
            fixup_error(f, token, diagnostic_kind::value_range, {line, v.value, from(e)});
            return;
        } else if (v.value < min_signed_low_field && warnings_enabled()) {
            const auto stored = static_cast<std::int64_t>(static_cast<std::uint32_t>(v.value) & low_field_mask);
            // A number as written is the base language's warning, placed on
            // its text; an expression's names what it is made of.
            if (e.is_plain_number())
                warn_at(line, diagnostic_kind::five_bits_signed, {v.value, stored, token.value_or(e.text)});
            else
                warn_about(line, token.value_or(e.text), diagnostic_kind::five_bits_signed_value, {v.value, from(e), stored});
        } else if (f.use == value_use::branch && v.value > max_signed_low_field && warnings_enabled()) {
            // A numeric offset, as in the base language: its five bits
            // read back as a negative one.
            warn_at(line, diagnostic_kind::branch_offset_wraps,
                    {v.value, std::int64_t{v.value} - (std::int64_t{low_field_mask} + 1), token.value_or(e.text)});
        }
        patch_word(f.address, static_cast<std::uint16_t>(f.template_word
                                                         | (static_cast<std::uint64_t>(field) & low_field_mask)));
        return;
    }
    case value_use::control_code:
        if (v.value < 0 || v.value > max_control_code) {
            fixup_error(f, token, diagnostic_kind::control_code_value_range,
                        {line, v.value, from(e)});
            return;
        }
        patch_word(f.address, static_cast<std::uint16_t>(f.template_word | static_cast<unsigned>(v.value)));
        return;
    case value_use::load_address:
        if (v.value < 0 || v.value > static_cast<std::int32_t>(memory_words)) {
            fixup_error(f, token, diagnostic_kind::address_range,
                        {line, v.value, from(e)});
            return;
        }
        if (v.value > 0xFFF && warnings_enabled())
            warn_at(line, diagnostic_kind::la_value_truncated,
                    {brief(e.text), v.value, v.value & 0xFFF});
        emit_load_address(f.address, static_cast<std::uint32_t>(v.value), f.la_register);
        return;
    case value_use::data:
        if (v.value < f.directive->min_value || v.value > f.directive->max_value) {
            fixup_error(f, token, diagnostic_kind::data_value_range,
                        {line, v.value, from(e), f.directive->name, f.directive->min_value,
                         f.directive->max_value});
            return;
        }
        patch_word(f.address, static_cast<std::uint16_t>(static_cast<std::uint32_t>(v.value)));
        return;
    case value_use::constant:
        define_constant(f.constant, {v.value, v.weight, f.line});
        wake(f.constant);
        return;
    }
}

/// Evaluates fixup number `ticket`: puts its value to its use, or has it
/// wait for the first symbol it names that is not yet defined.
void complete(std::uint32_t ticket, std::optional<std::string_view> token)
{
    const fixup& f = fixups[ticket];
    const evaluation result = evaluate(f.value, static_cast<std::int32_t>(f.address), lookup);
    if (result.unknown) {
        wait_for_symbol(*result.unknown, {ticket, f.line});
        return;
    }
    if (!result.fault.empty()) {
        fixup_error(f, token, diagnostic_kind::expression_fault, {f.line, result.fault, brief(f.value.text)});
        return;
    }
    put_value(f, f.value, result.result, token);
}

/// Evaluates again every fixup waiting for `name`, just defined, and for
/// the names that those define in turn.
void wake(std::string_view name)
{
    if (!any_waiting())
        return;
    newly_defined.emplace_back(name);
    if (completing)
        return;
    completing = true;
    struct done {
        ~done() { completing = false; newly_defined.clear(); }
    } guard;
    while (!newly_defined.empty()) {
        const std::string next = std::move(newly_defined.front());
        newly_defined.pop_front();
        for (const waiting_ticket& t : take_waiting(next))
            complete(t.ticket, std::nullopt);
    }
}

/// Makes a fixup of the line's statement and evaluates it at once; it is
/// kept only when it must wait for a symbol.
void make_fixup(fixup f, const expression& e, std::string_view written)
{
    f.line = line_number;
    const evaluation result = evaluate(e, static_cast<std::int32_t>(f.address), lookup);
    if (!result.unknown) {
        if (!result.fault.empty())
            fixup_error(f, written, diagnostic_kind::expression_fault, {f.line, result.fault, brief(e.text)});
        else
            put_value(f, e, result.result, written);
        return;
    }
    const auto ticket = static_cast<std::uint32_t>(fixups.size());
    f.value = e;
    fixups.push_back(std::move(f));
    wait_for_symbol(*result.unknown, {ticket, line_number});
}

/// The value of an expression that must be known where it is written.
symbol_value known_value(const expression& e, std::string_view written, std::string_view what)
{
    const evaluation result = evaluate(e, static_cast<std::int32_t>(location_counter), lookup);
    if (result.unknown)
        fail_at(written, diagnostic_kind::value_not_known,
                       {line_number, what, brief(e.text), *result.unknown});
    if (!result.fault.empty())
        fail_at(written, diagnostic_kind::expression_fault, {line_number, result.fault, brief(e.text)});
    return result.result;
}

} // namespace

std::optional<symbol_value> symbol_value_of(std::string_view name)
{
    if (const std::optional<constant_info> constant = find_constant(name))
        return symbol_value{constant->value, constant->weight};
    if (const std::optional<label_info> label = find_label(name))
        return symbol_value{static_cast<std::int32_t>(label->address), 1};
    return std::nullopt;
}

void encode_value_statement(const statement_info& row, std::uint8_t ra, std::uint8_t rb, const expression& value,
                            std::string_view written)
{
    fixup f{};
    switch (row.form) {
    case operand_form::load_address:
        f.use = value_use::load_address;
        f.address = reserve_words(6);
        f.la_register = ra;
        break;
    case operand_form::control_code:
        f.use = value_use::control_code;
        f.template_word = row.word;
        f.address = reserve_words(1);
        break;
    default:
        f.use = row.form == operand_form::registers_and_target ? value_use::branch : value_use::low_field;
        f.template_word = static_cast<std::uint16_t>(row.word | instruction_word(0, ra, rb, 0));
        f.address = reserve_words(1);
        break;
    }
    make_fixup(std::move(f), value, written);
}

void emit_data_value(const directive_info& row, const expression& value, std::string_view written)
{
    fixup f{};
    f.use = value_use::data;
    f.directive = &row;
    f.address = reserve_words(1);
    make_fixup(std::move(f), value, written);
}

void define_constant_statement(std::string_view name, const expression& value, std::string_view written)
{
    bool is_name = !name.empty() && name != "." && !(name.front() >= '0' && name.front() <= '9');
    for (char c : name)
        is_name = is_name && c != ',' && c != '"' && c != '\'' && !is_white_space(c)
                  && std::string_view("+-*/%<>&|^~():;!#").find(c) == std::string_view::npos;
    if (!is_name)
        fail_at(name, diagnostic_kind::constant_name, {line_number, name});
    if (const auto declared = declared_constants.find(name); declared != declared_constants.end())
        fail_at(name, diagnostic_kind::constant_redefined,
                       {line_number, name, declared->second});
    if (const std::optional<label_info> label = find_label(name))
        fail_at(name, diagnostic_kind::constant_is_label, {line_number, name, label->line});
    declared_constants.emplace(std::string(name), line_number);
    note_source(source_role::constant_definition, name);
    fixup f{};
    f.use = value_use::constant;
    f.constant = std::string(name);
    f.address = location_counter;
    make_fixup(std::move(f), value, written);
}

void define_extended_label(std::string_view name)
{
    if (const auto declared = declared_constants.find(name); declared != declared_constants.end())
        fail_at(name, diagnostic_kind::label_is_constant,
                       {line_number, name, declared->second});
    const bool first = !find_label(name);
    define_label_here(name);
    if (first) {
        note_label_defined(name, {location_counter, line_number});
        wake(name);
    }
}

void set_location(const expression& value, std::string_view written)
{
    const symbol_value v = known_value(value, written, "address");
    if (v.value < 0 || v.value > static_cast<std::int32_t>(memory_words))
        fail_at(written, diagnostic_kind::address_range,
                       {line_number, v.value, from(value)});
    highest_location = image_end();
    location_counter = static_cast<std::uint32_t>(v.value);
}

void emit_fill(const expression& count, std::string_view count_text, const expression* value,
               std::string_view value_text)
{
    const symbol_value n = known_value(count, count_text, "count");
    if (n.value < 0)
        fail_at(count_text, diagnostic_kind::negative_count, {line_number, n.value, from(count)});
    std::uint16_t word = 0;
    if (value != nullptr) {
        const symbol_value v = known_value(*value, value_text, "value");
        if (v.value < -32768 || v.value > 65535)
            fail_at(value_text, diagnostic_kind::fill_value_range,
                           {line_number, v.value, from(*value)});
        word = static_cast<std::uint16_t>(static_cast<std::uint32_t>(v.value));
    }
    if (std::uint64_t{location_counter} + static_cast<std::uint64_t>(n.value) > memory_words)
        program_too_large();
    const std::uint32_t start = reserve_words(static_cast<std::uint32_t>(n.value));
    std::fill_n(memory_image.begin() + start, n.value, word);
}

void emit_string(std::string_view bytes, bool zero_end)
{
    const std::uint32_t start = reserve_words(static_cast<std::uint32_t>(bytes.size() + (zero_end ? 1 : 0)));
    for (std::size_t i = 0; i < bytes.size(); ++i)
        patch_word(start + static_cast<std::uint32_t>(i), static_cast<unsigned char>(bytes[i]));
    if (zero_end)
        patch_word(start + static_cast<std::uint32_t>(bytes.size()), 0);
}

void note_words_written(std::uint32_t start)
{
    const std::uint32_t end = location_counter;
    if (end <= start)
        return;
    if (start < highest_written) {
        for (const written_span& span : written) {
            if (span.start < end && start < span.end) {
                const std::uint32_t address = std::max(start, span.start);
                fatal_error(diagnostic_kind::address_overlap,
                            {line_number, "0x" + hex_word(static_cast<std::uint16_t>(address)), line_number, span.line});
            }
        }
    }
    if (!written.empty() && written.back().end == start && written.back().line == line_number)
        written.back().end = end;
    else
        written.push_back({start, end, line_number});
    highest_written = std::max(highest_written, end);
}

void reset_extended_encoding()
{
    fixups.clear();
    declared_constants.clear();
    newly_defined.clear();
    completing = false;
    written.clear();
    highest_written = 0;
}
