// The colour-scheme watcher against a private session bus with a stand-in desktop portal, and
// without any bus.
#include "platform/appearance.h"
#include "private_bus.h"
#include "run_task.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace dorvika::platform;
using namespace dorvika::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// The portal's settings interface: counts the questions and answers with its colour scheme.
class StandInPortal : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint scheme = 1;
    int reads = 0;

public slots:
    QDBusVariant Read(const QString &ns, const QString &key)
    {
        ++reads;
        if (ns != u"org.freedesktop.appearance"_s || key != u"color-scheme"_s)
            return QDBusVariant(QVariant());
        // Older portals wrap the value twice.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(scheme)));
    }
};

// Runs first: without an address and without a user bus the watcher opens no connection (which
// would launch a daemon that outlives the program).
TEST(ColorScheme, WithoutASessionBusItStaysLightAndStartsNone)
{
    QTemporaryDir runtime;
    const QByteArray address = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtimeDir = qgetenv("XDG_RUNTIME_DIR");
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
    {
        ColorSchemeWatcher watcher;
        EXPECT_FALSE(watcher.dark());
    }
    // Qt names its session connection so once it has been asked for.
    EXPECT_TRUE(QDBusConnection(u"qt_default_session_bus"_s).name().isEmpty());
    qputenv("DBUS_SESSION_BUS_ADDRESS", address);
    qputenv("XDG_RUNTIME_DIR", runtimeDir);
}

TEST(ColorScheme, AsksThePortalOnceWithoutWaitingThenFollowsItsSignal)
{
    QTemporaryDir dir;
    QProcess daemon;
    const QString address = startPrivateSessionBus(daemon);
    ASSERT_FALSE(address.isEmpty());

    StandInPortal portal;
    QDBusConnection portalBus = QDBusConnection::connectToBus(address, u"portal"_s);
    ASSERT_TRUE(portalBus.isConnected());
    ASSERT_TRUE(portalBus.registerObject(u"/org/freedesktop/portal/desktop"_s, &portal, QDBusConnection::ExportAllSlots));
    ASSERT_TRUE(portalBus.registerService(u"org.freedesktop.portal.Desktop"_s));

    {
        ColorSchemeWatcher watcher;
        // Light until the answer: the question does not hold up the caller.
        EXPECT_FALSE(watcher.dark());
        EXPECT_TRUE(spinUntil([&] { return watcher.dark(); }, 5s));
        EXPECT_EQ(portal.reads, 1);

        // Then it follows the portal's change signal.
        QDBusMessage changed = QDBusMessage::createSignal(u"/org/freedesktop/portal/desktop"_s,
                                                          u"org.freedesktop.portal.Settings"_s, u"SettingChanged"_s);
        changed << u"org.freedesktop.appearance"_s << u"color-scheme"_s << QVariant::fromValue(QDBusVariant(0u));
        ASSERT_TRUE(portalBus.send(changed));
        EXPECT_TRUE(spinUntil([&] { return !watcher.dark(); }, 5s));
        EXPECT_EQ(portal.reads, 1);
    }

    QDBusConnection::disconnectFromBus(u"portal"_s);
    daemon.terminate();
    daemon.waitForFinished(5000);
}

} // namespace

#include "appearance_test.moc"
