// Message formatting for fatal errors. Message texts are fixed by the
// assembler's interface, so the formatter only knows "%d" and "%s": a
// number is written in decimal, a text byte for byte (it may hold tabs or
// any other byte a source line can carry). The makers of messages that
// name the line being assembled live here, beside fatal_error, so that the
// state knows no messages.
#include "common/fatal.h"

#include <algorithm>

#include "common/state.h"

namespace {

/// format_message with the first `skip` arguments left out.
std::string format_after(std::string_view format, std::initializer_list<message_arg> args, std::size_t skip)
{
    std::string message;
    message.reserve(format.size() + 32);
    const message_arg* next = args.begin() + std::min(skip, args.size());
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size() && (format[i + 1] == 'd' || format[i + 1] == 's')
            && next != args.end()) {
            if (next->is_number())
                message += std::to_string(next->number());
            else
                message += next->text();
            ++next;
            ++i;
        } else {
            message += format[i];
        }
    }
    return message;
}

} // namespace

std::string format_message(std::string_view format, std::initializer_list<message_arg> args)
{
    return format_after(format, args, 0);
}

assembly_error make_error(diagnostic_kind kind, std::initializer_list<message_arg> args, fault_facts facts)
{
    const diagnostic_kind_info& row = kind_info(kind);
    // A plain text that names its line takes the line number first; the
    // headline leaves it out.
    const bool names_line = row.prefix != line_prefix::none && args.size() > 0 && args.begin()->is_number();
    const std::int64_t line = names_line ? args.begin()->number() : 0;
    return assembly_error(kind, format_message(row.plain, args), format_after(row.specific, args, names_line ? 1 : 0),
                          line, facts);
}

void fatal_error(diagnostic_kind kind, std::initializer_list<message_arg> args, fault_facts facts)
{
    throw make_error(kind, args, facts);
}

namespace {
error_sink current_sink = nullptr;
}

void set_error_sink(error_sink sink)
{
    current_sink = sink;
}

void report_error(diagnostic_kind kind, std::initializer_list<message_arg> args, fault_facts facts)
{
    const assembly_error error = make_error(kind, args, facts);
    if (current_sink == nullptr)
        throw error;
    current_sink(error);
}

void malformed_statement(diagnostic_kind kind, std::optional<std::string_view> token)
{
    fatal_error(kind, {line_number}, {.token = token});
}

void program_too_large()
{
    fatal_error(diagnostic_kind::memory_full, {line_number});
}
