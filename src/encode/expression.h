// Constant expressions of the extended language, as the parser hands them
// to the encoder: a postfix list of items (numbers, symbols, the location
// `.`, operators), so that neither reading nor evaluating one recurses and
// no depth of parentheses can exhaust the stack.
//
// A value carries its weight besides its number: how many times a label's
// address (or `.`) is added into it, through + and - only. A branch reads
// an operand of weight 0 as its offset, as the base language reads a
// number, and any other as the address it goes to.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

enum class expression_op : std::uint8_t {
    number,   // value
    symbol,   // a label or a constant, by name
    here,     // `.`: the address of the statement's first word
    negate,   // unary -
    invert,   // unary ~
    multiply, divide, remainder, add, subtract, shift_left, shift_right, bit_and, bit_xor, bit_or,
};

struct expression_item {
    expression_op op;
    std::int32_t value = 0;        // number
    std::uint32_t name_offset = 0; // symbol: its name in expression::names
    std::uint32_t name_size = 0;
};

/// One expression, owning its names and the text it was read from.
struct expression {
    std::vector<expression_item> items; // postfix
    std::string names;
    std::string text; // as written, blanks at its ends cut

    std::string_view name_of(const expression_item& item) const
    {
        return std::string_view(names).substr(item.name_offset, item.name_size);
    }

    /// True when the expression is one number written alone, or its negation.
    bool is_plain_number() const
    {
        return !items.empty() && items[0].op == expression_op::number
               && (items.size() == 1 || (items.size() == 2 && items[1].op == expression_op::negate));
    }
};

/// An expression's text as a message shows it: whole up to 60 bytes,
/// otherwise its first 57 and "...", so that a hostile line gives a
/// message of a line's length.
inline std::string brief(std::string_view text)
{
    constexpr std::size_t most = 60;
    if (text.size() <= most)
        return std::string(text);
    // Appended to one string: gcc 12's link-time optimiser misreads a
    // concatenation here as an overflow.
    std::string shown;
    shown.reserve(most);
    shown.append(text.substr(0, most - 3)).append("...");
    return shown;
}

/// What is known of a symbol: its value and its weight (1 for a label).
struct symbol_value {
    std::int32_t value;
    std::int32_t weight;
};

/// An evaluation's outcome: the value, or the first symbol not yet known,
/// or the fault that stopped it.
struct evaluation {
    symbol_value result{0, 0};
    std::optional<std::string> unknown; // a symbol not yet defined
    std::string fault;                  // "Division by zero", or empty
};

/// Looks up a symbol by name; none while it is undefined.
using symbol_lookup = std::optional<symbol_value> (*)(std::string_view name);

/// Evaluates `e` with 32-bit two's complement arithmetic, `here` standing
/// for `.` and `lookup` for symbols. Stops at the first symbol `lookup`
/// does not know, naming it, or at a division by zero or a shift outside
/// 0..31, saying so in `fault`.
evaluation evaluate(const expression& e, std::int32_t here, symbol_lookup lookup);

/// The symbols of `e` with their values, "N = 10, M = 2", for a message;
/// empty when it names none. Names each once, in the order written, and
/// the first four only ("..." after them).
std::string symbol_values_text(const expression& e, symbol_lookup lookup);
