#include "common/warnings.h"

#include "common/state.h"

namespace warnings_detail {

bool enabled = false;

namespace {
std::string collected;
warning_sink sink = nullptr;
} // namespace

void record(std::int64_t line, std::string_view format, std::initializer_list<message_arg> args)
{
    collected += format_message("Line %d: warning: ", {line});
    const std::string message = format_message(format, args);
    collected += message;
    if (sink != nullptr) {
        std::optional<std::string_view> quoted;
        for (const message_arg& arg : args)
            if (!arg.is_number()) {
                quoted = arg.text();
                break;
            }
        std::string_view text = message;
        if (!text.empty() && text.back() == '\n')
            text.remove_suffix(1);
        sink(line, text, quoted);
    }
}

} // namespace warnings_detail

void warn(std::string_view format, std::initializer_list<message_arg> args)
{
    if (warnings_detail::enabled)
        warnings_detail::record(line_number, format, args);
}

void warn_at(std::int64_t line, std::string_view format, std::initializer_list<message_arg> args)
{
    if (warnings_detail::enabled)
        warnings_detail::record(line, format, args);
}

void set_warning_sink(warning_sink new_sink)
{
    warnings_detail::sink = new_sink;
}

void start_warnings(bool enabled)
{
    warnings_detail::enabled = enabled;
    warnings_detail::collected.clear();
}

const std::string& collected_warnings()
{
    return warnings_detail::collected;
}
