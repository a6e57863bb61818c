#include "platform/desktop_session.h"

namespace dorvika::platform {

// The system's own parts of the watcher; linux/ and windows/ define them.
void watchSleep(SystemEvents *events);
void watchNetwork(SystemEvents *events);

std::unique_ptr<SystemEvents> SystemEvents::forThisComputer()
{
    auto events = std::make_unique<SystemEvents>();
    watchSleep(events.get());
    watchNetwork(events.get());
    return events;
}

} // namespace dorvika::platform
