#include "common/warnings.h"

#include "common/state.h"

namespace warnings_detail {

bool enabled = false;

namespace {
std::string collected;
}

void record(std::int64_t line, std::string_view format, std::initializer_list<message_arg> args)
{
    collected += format_message("Line %d: warning: ", {line});
    collected += format_message(format, args);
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

void start_warnings(bool enabled)
{
    warnings_detail::enabled = enabled;
    warnings_detail::collected.clear();
}

const std::string& collected_warnings()
{
    return warnings_detail::collected;
}
