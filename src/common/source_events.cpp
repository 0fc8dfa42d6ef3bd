#include "common/source_events.h"

#include "common/state.h"

namespace source_events_detail {
source_observer observer = nullptr;
void* context = nullptr;

void report(source_role role, std::string_view text)
{
    observer(context, {role, text, line_number, location_counter, location_counter});
}

void report_directive(std::string_view name, std::uint32_t start)
{
    observer(context, {source_role::directive, name, line_number, location_counter, start});
}
} // namespace source_events_detail

void observe_source(source_observer observer, void* context)
{
    source_events_detail::observer = observer;
    source_events_detail::context = context;
}
