// The computer's events as this system tells them: NetworkManager, on a private bus.
#include "platform/linux/network_manager.h"
#include "private_bus.h"
#include "run_task.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QProcess>
#include <QVariantMap>

#include <gtest/gtest.h>

using namespace dorvika::platform;
using namespace dorvika::test;
using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// NetworkManager's two properties the watcher reads, answered through the standard Properties
// interface.
class StandInNetworkManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.NetworkManager")
    Q_PROPERTY(uint State MEMBER state)
    Q_PROPERTY(QString PrimaryConnectionType MEMBER type)
public:
    uint state = 20; // disconnected
    QString type;
};

TEST(SystemEvents, ANetworkComingBackOrMovingToAnotherMediumIsAChange)
{
    QProcess daemon;
    const QString address = startPrivateSessionBus(daemon);
    ASSERT_FALSE(address.isEmpty());

    StandInNetworkManager manager;
    QDBusConnection managerBus = QDBusConnection::connectToBus(address, u"manager"_s);
    ASSERT_TRUE(managerBus.registerObject(u"/org/freedesktop/NetworkManager"_s, &manager,
                                          QDBusConnection::ExportAllProperties));
    // The object is registered before the name is claimed, so a caller that finds the name also
    // finds the properties behind it.
    ASSERT_TRUE(managerBus.registerService(u"org.freedesktop.NetworkManager"_s));

    {
        // Connection names are process-wide: a second connectToBus with the name "manager" would
        // hand back the first connection. The inner block ends the watcher and its handle before
        // the names are released below.
        QDBusConnection bus = QDBusConnection::connectToBus(address, u"watcher"_s);
        ASSERT_TRUE(bus.isConnected());
        SystemEvents events;
        listenToNetworkManager(&events, bus);
        int changes = 0;
        QObject::connect(&events, &SystemEvents::networkChanged, [&changes] { ++changes; });
        // The watcher's first question is answered before anything changes: the same question sent
        // after it on the same connection is answered after it.
        QDBusMessage question = QDBusMessage::createMethodCall(u"org.freedesktop.NetworkManager"_s,
                                                               u"/org/freedesktop/NetworkManager"_s,
                                                               u"org.freedesktop.DBus.Properties"_s, u"GetAll"_s);
        question << u"org.freedesktop.NetworkManager"_s;
        QDBusPendingCall answered = bus.asyncCall(question);
        // An error reply counts as finished too; what matters here is the order of the answers,
        // not their content.
        ASSERT_TRUE(spinUntil([&] { return answered.isFinished(); }));

        struct Step
        {
            const char *what;
            QVariantMap changed;
            bool change;
        };
        // The rows build on each other. The medium starts empty, so learning the first one is no
        // change, while the next one differs from it and is. The last row carries two properties
        // in one signal and counts once.
        const Step steps[] = {
            {"connected, reaching the internet", {{u"State"_s, 70u}}, true},
            {"a first medium", {{u"PrimaryConnectionType"_s, u"802-3-ethernet"_s}}, false},
            {"cable to Wi-Fi", {{u"PrimaryConnectionType"_s, u"802-11-wireless"_s}}, true},
            {"the same medium again", {{u"PrimaryConnectionType"_s, u"802-11-wireless"_s}}, false},
            {"only the local site", {{u"State"_s, 60u}}, false},
            {"an unrelated property", {{u"Connectivity"_s, 4u}}, false},
            {"the internet again", {{u"State"_s, 70u}}, true},
            {"Wi-Fi to a mobile network", {{u"PrimaryConnectionType"_s, u"gsm"_s}, {u"State"_s, 70u}}, true},
        };
        int expected = 0;
        for (const Step &step : steps) {
            SCOPED_TRACE(step.what);
            QDBusMessage signal = QDBusMessage::createSignal(u"/org/freedesktop/NetworkManager"_s,
                                                             u"org.freedesktop.DBus.Properties"_s, u"PropertiesChanged"_s);
            // PropertiesChanged carries the interface name, the changed values and the names of
            // invalidated properties, of which there are none here.
            signal << u"org.freedesktop.NetworkManager"_s << step.changed << QStringList();
            ASSERT_TRUE(managerBus.send(signal));
            // A step that is no change shows as none at the next one that is.
            if (step.change) {
                EXPECT_TRUE(spinUntil([&] { return changes == expected + 1; }, 5s)) << changes;
            }
            // The bool adds 0 or 1, so the four true rows bring the total to 4.
            expected += step.change;
        }
        EXPECT_EQ(changes, expected);
    }

    // Releasing the names lets a later connectToBus with the same name open a fresh connection
    // instead of getting this one.
    QDBusConnection::disconnectFromBus(u"watcher"_s);
    QDBusConnection::disconnectFromBus(u"manager"_s);
    daemon.terminate();
    daemon.waitForFinished(5000);
}

} // namespace

#include "system_events_test.moc"
