// Evaluating a postfix expression on a stack of its own: 32-bit two's
// complement arithmetic (computed on unsigned numbers, so that no overflow
// is undefined), C's meaning for each operator, >> keeping the sign.
#include "encode/expression.h"

#include <algorithm>

namespace {

// These two convert between a signed value and its bit pattern. 2147483647 + 1 becomes 0x80000000
// as bits, which reads back as -2147483648.
std::uint32_t bits_of(std::int32_t v) { return static_cast<std::uint32_t>(v); }
std::int32_t value_of(std::uint32_t v) { return static_cast<std::int32_t>(v); }

} // namespace

// The items must form a complete postfix expression, since no pop checks for an empty stack. For 2
// 3 4 * +, the stack goes 2 3 4, then 2 12, then 14. The stack is shared between calls, so
// `lookup` must not call evaluate itself.
evaluation evaluate(const expression& e, std::int32_t here, symbol_lookup lookup)
{
    evaluation out;
    // Kept from one evaluation to the next, so that one costs no allocation.
    static std::vector<symbol_value> stack;
    // A call that stopped early leaves its operands behind, so they are dropped here; the capacity
    // stays.
    stack.clear();
    stack.reserve(e.items.size());
    for (const expression_item& item : e.items) {
        switch (item.op) {
        case expression_op::number:
            stack.push_back({item.value, 0});
            continue;
        case expression_op::here:
            // Weight 1, like a label, so that a label minus `.` has weight 0 and counts as a
            // distance.
            stack.push_back({here, 1});
            continue;
        case expression_op::symbol: {
            const std::optional<symbol_value> known = lookup(e.name_of(item));
            if (!known) {
                // No partial result is kept: a fixup that waits for this name is evaluated again
                // from its first item.
                out.unknown = std::string(e.name_of(item));
                return out;
            }
            stack.push_back(*known);
            continue;
        }
        case expression_op::negate:
            // Negating -2147483648 gives the same number back. The weight changes sign too, so -a
            // + b for two labels comes to 0.
            stack.back() = {value_of(0u - bits_of(stack.back().value)), -stack.back().weight};
            continue;
        case expression_op::invert:
            stack.back() = {value_of(~bits_of(stack.back().value)), 0};
            continue;
        default:
            break;
        }
        // The right operand was pushed last, so it comes off first; the left one keeps its slot,
        // which the result overwrites.
        const symbol_value b = stack.back();
        stack.pop_back();
        const symbol_value a = stack.back();
        const std::uint32_t x = bits_of(a.value), y = bits_of(b.value);
        // Weight 0 stands unless + or - sets it, so a label times 1 is a plain number, and a
        // branch takes it as an offset.
        symbol_value r{0, 0};
        switch (item.op) {
        case expression_op::add:
            r = {value_of(x + y), a.weight + b.weight};
            break;
        case expression_op::subtract:
            r = {value_of(x - y), a.weight - b.weight};
            break;
        case expression_op::multiply:
            r.value = value_of(x * y);
            break;
        case expression_op::divide:
        case expression_op::remainder:
            // Division truncates toward zero: -7 / 2 is -3 and -7 % 2 is -1.
            if (b.value == 0) {
                out.fault = "Division by zero";
                return out;
            }
            // The one quotient that does not fit wraps, as the rest does.
            if (a.value == INT32_MIN && b.value == -1)
                r.value = item.op == expression_op::divide ? INT32_MIN : 0;
            else
                r.value = item.op == expression_op::divide ? a.value / b.value : a.value % b.value;
            break;
        case expression_op::shift_left:
        case expression_op::shift_right:
            // Checked first because C++ leaves a 32-bit shift by such a count undefined.
            if (b.value < 0 || b.value > 31) {
                out.fault = "Shift by " + std::to_string(b.value) + " (shifts are 0 to 31)";
                return out;
            }
            // The left shift works on the bits, so 1 << 31 gives -2147483648; the right shift
            // works on the signed value, so -8 >> 1 gives -4.
            r.value = item.op == expression_op::shift_left ? value_of(x << b.value) : a.value >> b.value;
            break;
        case expression_op::bit_and:
            r.value = value_of(x & y);
            break;
        case expression_op::bit_xor:
            r.value = value_of(x ^ y);
            break;
        case expression_op::bit_or:
            r.value = value_of(x | y);
            break;
        default:
            break;
        }
        stack.back() = r;
    }
    out.result = stack.back();
    return out;
}

std::string symbol_values_text(const expression& e, symbol_lookup lookup)
{
    std::string text;
    std::vector<std::string_view> named;
    for (const expression_item& item : e.items) {
        if (item.op != expression_op::symbol)
            continue;
        const std::string_view name = e.name_of(item);
        // A repeated name is skipped before the limit is tested, so only a fifth distinct name
        // brings the dots.
        if (std::find(named.begin(), named.end(), name) != named.end())
            continue;
        // A few are enough to say where a value came from.
        if (named.size() == 4) {
            text += ", ...";
            break;
        }
        // Recorded before the lookup, so an undefined name uses up one of the four places though
        // it is not shown.
        named.push_back(name);
        const std::optional<symbol_value> known = lookup(name);
        if (!known)
            continue;
        if (!text.empty())
            text += ", ";
        (text += name) += " = ";
        text += std::to_string(known->value);
    }
    return text;
}
