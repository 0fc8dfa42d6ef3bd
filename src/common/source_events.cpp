#include "common/source_events.h"

namespace source_events_detail {
source_observer observer = nullptr;
void* context = nullptr;
} // namespace source_events_detail

void observe_source(source_observer observer, void* context)
{
    source_events_detail::observer = observer;
    source_events_detail::context = context;
}
