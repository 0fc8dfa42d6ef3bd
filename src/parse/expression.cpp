// Literals and expressions, read by operator precedence with explicit
// stacks (output in postfix, operators waiting on a stack), so that the
// depth of parentheses costs memory in proportion to the text, never stack.
#include "parse/expression.h"

#include <array>
#include <cstdint>
#include <vector>

#include "common/fatal.h"
#include "common/source_events.h"
#include "common/state.h"
#include "common/text.h"

namespace {

constexpr std::string_view operator_bytes = "+-*/%<>&|^~()";

/// An operator waiting on the stack, or the '(' that opened a group.
struct waiting {
    expression_op op;
    int precedence; // 0 for '('
};
constexpr int unary_precedence = 100;

/// The binary operator at the start of `text`, with its precedence and
/// length; none when it starts with no binary operator.
struct binary {
    expression_op op;
    int precedence;
    std::size_t size;
};
std::optional<binary> binary_at(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    switch (text[0]) {
    case '*': return binary{expression_op::multiply, 10, 1};
    case '/': return binary{expression_op::divide, 10, 1};
    case '%': return binary{expression_op::remainder, 10, 1};
    case '+': return binary{expression_op::add, 9, 1};
    case '-': return binary{expression_op::subtract, 9, 1};
    case '<':
        if (text.size() > 1 && text[1] == '<')
            return binary{expression_op::shift_left, 8, 2};
        return std::nullopt;
    case '>':
        if (text.size() > 1 && text[1] == '>')
            return binary{expression_op::shift_right, 8, 2};
        return std::nullopt;
    case '&': return binary{expression_op::bit_and, 7, 1};
    case '^': return binary{expression_op::bit_xor, 6, 1};
    case '|': return binary{expression_op::bit_or, 5, 1};
    default: return std::nullopt;
    }
}

/// The run of symbol bytes at the start of `text`.
std::string_view symbol_run(std::string_view text)
{
    std::size_t n = 0;
    while (n < text.size() && is_symbol_byte(text[n]))
        ++n;
    return text.substr(0, n);
}

[[noreturn]] void malformed_number(std::string_view token)
{
    fail_at(token, diagnostic_kind::malformed_number, {line_number, token});
}

/// The number literal at the start of `text` (a digit); `size` gets its
/// length. After a unary '-' (`negated`), a decimal number may be 2^31,
/// so that -2147483648 is written as in the base language.
std::int32_t read_number_literal(std::string_view text, std::size_t& size, bool negated)
{
    // A literal is every symbol byte after its first digit: "0b2" and
    // "12ab" are wrong as a whole, not a number and a name.
    std::string_view token = symbol_run(text);
    // A vertical tab or form feed after a number ends it, as atoi stops there.
    for (std::size_t i = 0; i < token.size(); ++i)
        if (token[i] == '\v' || token[i] == '\f')
            token = token.substr(0, i);
    size = token.size();
    unsigned base = 10;
    std::string_view digits = token;
    if (token.size() >= 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) {
        base = 16;
        digits.remove_prefix(2);
    } else if (token.size() >= 2 && token[0] == '0' && (token[1] == 'b' || token[1] == 'B')) {
        base = 2;
        digits.remove_prefix(2);
    }
    if (digits.empty())
        malformed_number(token);
    std::uint64_t value = 0;
    for (char c : digits) {
        unsigned digit;
        if (c >= '0' && c <= '9')
            digit = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            digit = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            digit = static_cast<unsigned>(c - 'A' + 10);
        else
            malformed_number(token);
        if (digit >= base)
            malformed_number(token);
        value = value * base + digit;
        // A decimal number is signed, as in the base language; 0x and 0b
        // give the 32 bits as written (0xFFFFFFFF is -1).
        if (value > (base != 10 ? 0xFFFFFFFFull : negated ? 0x80000000ull : 0x7FFFFFFFull))
            fail_at(token, diagnostic_kind::number_too_wide, {line_number, token});
    }
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

/// The byte that the escape after a '\\' stands for, or -1 for none.
int escaped_byte(char c)
{
    switch (c) {
    case 'n': return '\n';
    case 't': return '\t';
    case '0': return 0;
    case '\\': return '\\';
    case '\'': return '\'';
    case '"': return '"';
    default: return -1;
    }
}

/// The character literal at the start of `text` (a quote); `size` gets
/// its length.
std::int32_t read_character_literal(std::string_view text, std::size_t& size)
{
    auto malformed = [&](std::size_t length) {
        const std::string_view token = text.substr(0, length);
        fail_at(token, diagnostic_kind::malformed_character, {line_number, token});
    };
    std::size_t i = 1;
    int byte = -1;
    if (i < text.size() && text[i] == '\\') {
        if (i + 1 >= text.size())
            malformed(text.size());
        byte = escaped_byte(text[i + 1]);
        i += 2;
    } else if (i < text.size() && text[i] != '\'') {
        byte = static_cast<unsigned char>(text[i]);
        i += 1;
    }
    if (byte < 0 || i >= text.size() || text[i] != '\'') {
        // Up to the next quote, if there is one, to show the whole of it.
        const std::size_t close = text.find('\'', 1);
        malformed(close == std::string_view::npos ? text.size() : close + 1);
    }
    size = i + 1;
    return byte;
}

} // namespace

void skip_blanks(std::string_view& text)
{
    while (!text.empty() && is_white_space(text.front()))
        text.remove_prefix(1);
}

namespace {

/// The bytes that may stand in a symbol's name, as a table: a name's bytes
/// are tested one by one on every line.
constexpr std::array<bool, 256> symbol_bytes = [] {
    std::array<bool, 256> table{};
    for (int i = 0; i < 256; ++i) {
        const char c = static_cast<char>(i);
        // A vertical tab or a form feed ends no word in the base language
        // (a label's name may hold one), so it ends no name here either.
        table[static_cast<std::size_t>(i)] =
            !((is_white_space(c) && c != '\v' && c != '\f') || is_comment_start(c) || c == '\0' || c == ','
              || c == ':' || c == '\'' || c == '"' || operator_bytes.find(c) != std::string_view::npos);
    }
    return table;
}();

} // namespace

bool is_symbol_byte(char c)
{
    return symbol_bytes[static_cast<unsigned char>(c)];
}

read_result read_expression(std::string_view text, expression& e)
{
    skip_blanks(text);
    const char* const start = text.data();
    const char* last_end = start; // the end of the last token read
    e.items.clear();
    e.names.clear();
    e.text.clear();
    // Kept from one expression to the next: most lines have one.
    static std::vector<waiting> operators;
    operators.clear();
    std::size_t open_groups = 0;
    bool want_value = true;
    auto emit = [&](expression_op op) { e.items.push_back({op}); };
    auto pop_while = [&](int precedence) {
        while (!operators.empty() && operators.back().precedence >= precedence && operators.back().precedence > 0) {
            emit(operators.back().op);
            operators.pop_back();
        }
    };
    auto taken = [&](std::size_t size) {
        text.remove_prefix(size);
        last_end = text.data();
    };
    for (;;) {
        skip_blanks(text);
        if (want_value) {
            const char c = text.empty() ? '\0' : text.front();
            if (c == '(') {
                operators.push_back({expression_op::number, 0});
                ++open_groups;
                taken(1);
            } else if (c == '-' || c == '~') {
                operators.push_back({c == '-' ? expression_op::negate : expression_op::invert, unary_precedence});
                taken(1);
            } else if (c == '+') {
                taken(1);
            } else if (c >= '0' && c <= '9') {
                std::size_t size = 0;
                const bool negated = !operators.empty() && operators.back().op == expression_op::negate
                                     && operators.back().precedence == unary_precedence;
                const std::int32_t value = read_number_literal(text, size, negated);
                e.items.push_back({expression_op::number, value});
                note_source(source_role::number, text.substr(0, size));
                taken(size);
                want_value = false;
            } else if (c == '\'') {
                std::size_t size = 0;
                const std::int32_t value = read_character_literal(text, size);
                e.items.push_back({expression_op::number, value});
                note_source(source_role::number, text.substr(0, size));
                taken(size);
                want_value = false;
            } else if (!text.empty() && is_symbol_byte(c)) {
                const std::string_view name = symbol_run(text);
                note_source(source_role::label_reference, name);
                if (name == ".") {
                    emit(expression_op::here);
                } else {
                    e.items.push_back({expression_op::symbol, 0, static_cast<std::uint32_t>(e.names.size()),
                                       static_cast<std::uint32_t>(name.size())});
                    e.names += name;
                }
                taken(name.size());
                want_value = false;
            } else {
                const std::string_view written(start, static_cast<std::size_t>(text.data() - start));
                if (text.empty())
                    fail_at(written, diagnostic_kind::expected_value, {line_number, brief(written)});
                if (written.empty())
                    fail_at(text.substr(0, 1), diagnostic_kind::unexpected_value_start, {line_number, text.substr(0, 1)});
                fail_at(text.substr(0, 1), diagnostic_kind::unexpected_in_expression,
                               {line_number, brief(written), text.substr(0, 1)});
            }
            continue;
        }
        if (!text.empty() && text.front() == ')' && open_groups > 0) {
            pop_while(1);
            operators.pop_back(); // its '('
            --open_groups;
            taken(1);
            continue;
        }
        const std::optional<binary> op = binary_at(text);
        if (!op)
            break;
        pop_while(op->precedence);
        operators.push_back({op->op, op->precedence});
        taken(op->size);
        want_value = true;
    }
    e.text.assign(start, static_cast<std::size_t>(last_end - start));
    while (!e.text.empty() && is_white_space(e.text.back()))
        e.text.pop_back();
    if (open_groups > 0)
        fail_at(std::string_view(start, static_cast<std::size_t>(last_end - start)), diagnostic_kind::missing_parenthesis, {line_number, brief(e.text)});
    pop_while(1);
    return {e, text};
}

std::string_view read_string_literal(std::string_view text, std::string& bytes)
{
    const std::string_view whole = text;
    text.remove_prefix(1);
    for (;;) {
        const std::size_t stop = text.find_first_of("\"\\");
        if (stop == std::string_view::npos)
            fail_at(whole, diagnostic_kind::unclosed_string, {line_number, whole});
        bytes.append(text.substr(0, stop));
        if (text[stop] == '"')
            return text.substr(stop + 1);
        const int byte = stop + 1 < text.size() ? escaped_byte(text[stop + 1]) : -1;
        if (byte < 0) {
            const std::string_view escape = text.substr(stop, 2);
            fail_at(escape, diagnostic_kind::unknown_escape, {line_number, escape});
        }
        bytes += static_cast<char>(byte);
        text.remove_prefix(stop + 2);
    }
}
