#pragma once

#include <QDBusConnection>

#include <optional>

namespace dorvika::platform {

// The user's session bus when one is running; never one started for this program.
std::optional<QDBusConnection> runningSessionBus();

} // namespace dorvika::platform
