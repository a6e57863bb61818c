#pragma once

#include "platform/desktop_session.h"

#include <QDBusConnection>

namespace dorvika::platform {

// Tells events' networkChanged from NetworkManager on bus (the system bus in the program): the
// network coming back to the internet, or its primary connection moving to another medium.
void listenToNetworkManager(SystemEvents *events, const QDBusConnection &bus);

} // namespace dorvika::platform
