#include "common/warnings.h"

#include "common/state.h"

namespace warnings_detail {

bool enabled = false;

namespace {
std::string collected;
warning_sink sink = nullptr;
} // namespace

void record(std::int64_t line, diagnostic_kind kind, std::initializer_list<message_arg> args,
            std::optional<std::string_view> marked)
{
    collected += format_message("Line %d: warning: ", {line});
    const std::size_t plain_start = collected.size();
    collected += format_message(kind_info(kind).plain, args);
    if (sink != nullptr) {
        std::optional<std::string_view> quoted = marked;
        for (const message_arg& arg : args)
            if (!quoted && !arg.is_number()) {
                quoted = arg.text();
                break;
            }
        const std::string headline = format_message(kind_info(kind).specific, args);
        sink({kind, line, std::string_view(collected).substr(plain_start), headline, quoted});
    }
}

} // namespace warnings_detail

void warn(diagnostic_kind kind, std::initializer_list<message_arg> args)
{
    if (warnings_detail::enabled)
        warnings_detail::record(line_number, kind, args);
}

void warn_at(std::int64_t line, diagnostic_kind kind, std::initializer_list<message_arg> args)
{
    if (warnings_detail::enabled)
        warnings_detail::record(line, kind, args);
}

void warn_about(std::int64_t line, std::string_view marked, diagnostic_kind kind,
                std::initializer_list<message_arg> args)
{
    if (warnings_detail::enabled)
        warnings_detail::record(line, kind, args, marked);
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
