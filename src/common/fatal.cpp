// Message formatting for fatal errors. Message texts are fixed by the
// assembler's interface, so the formatter only knows "%d" and "%s": a
// number is written in decimal, a text byte for byte (it may hold tabs or
// any other byte a source line can carry).
#include "common/fatal.h"

#include "common/state.h"

std::string format_message(std::string_view format, std::initializer_list<message_arg> args)
{
    std::string message;
    message.reserve(format.size() + 32);
    const message_arg* next = args.begin();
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

void fatal_error(std::string_view format, std::initializer_list<message_arg> args)
{
    throw assembly_error(format_message(format, args));
}

void fatal_error_at(std::string_view token, std::string_view format, std::initializer_list<message_arg> args,
                    std::optional<std::int64_t> value)
{
    throw assembly_error(format_message(format, args), token, value);
}

namespace {
error_sink current_sink = nullptr;
}

void set_error_sink(error_sink sink)
{
    current_sink = sink;
}

void report_error(std::string_view format, std::initializer_list<message_arg> args, std::optional<std::int64_t> value)
{
    assembly_error error(format_message(format, args), std::nullopt, value);
    if (current_sink == nullptr)
        throw error;
    current_sink(error);
}

void malformed_statement()
{
    fatal_error("Line %d: Malformed instruction or incorrect number of arguments\n", {line_number});
}
