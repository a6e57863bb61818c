#pragma once

#include "run_task.h"

#include <QProcess>
#include <QString>

namespace dorvika::test {

// Starts a session bus of the test's own in `daemon` and makes it the process's session bus; its
// address, or empty when it did not come up within 5 s.
inline QString startPrivateSessionBus(QProcess &daemon)
{
    daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                                  QStringLiteral("--print-address")});
    if (!daemon.waitForStarted(5000) || !spinUntil([&] { return daemon.canReadLine(); }))
        return {};
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    return address;
}

} // namespace dorvika::test
