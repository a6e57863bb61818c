#include "platform/appearance.h"
#include "platform/linux/session_bus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDir>
#include <QFileInfo>

#include <optional>

namespace dorvika::platform {
namespace {

const auto portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const auto portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const auto settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const auto appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const auto colorSchemeKey = QStringLiteral("color-scheme");
constexpr int portalTimeoutMs = 3000;

// The portal wraps the value once more in Read (older portals) than in ReadOne.
QVariant unwrap(QVariant value)
{
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value;
}

bool darkFromScheme(const QVariant &value)
{
    return unwrap(value).toUInt() == 1;
}

// Asks the portal once without waiting and listens for its SettingChanged signal; a change heard
// before the answer wins over the answer.
class PortalListener : public QObject
{
    Q_OBJECT
public:
    PortalListener(QDBusConnection bus, ColorSchemeWatcher *watcher)
        : QObject(watcher)
        , _watcher(watcher)
    {
        // The whole message: Qt 6.4 refuses a slot taking a QDBusVariant (connect returns false)
        // until its D-Bus types have been set up by something else.
        bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                    SLOT(changed(QDBusMessage)));
        QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface,
                                                           QStringLiteral("Read"));
        call << appearanceNamespace << colorSchemeKey;
        auto *pending = new QDBusPendingCallWatcher(bus.asyncCall(call, portalTimeoutMs), this);
        connect(pending, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *answer) {
            answer->deleteLater();
            const QDBusMessage reply = answer->reply();
            if (!_heard && reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
                _watcher->_set(darkFromScheme(reply.arguments().constFirst()));
        });
    }

private slots:
    // SettingChanged(namespace, key, value)
    void changed(const QDBusMessage &message)
    {
        const QVariantList arguments = message.arguments();
        if (arguments.size() != 3 || arguments[0].toString() != appearanceNamespace
            || arguments[1].toString() != colorSchemeKey)
            return;
        _heard = true;
        _watcher->_set(darkFromScheme(arguments[2]));
    }

private:
    ColorSchemeWatcher *_watcher;
    bool _heard = false;
};

} // namespace

// The user's session bus when one is running. Without an address libdbus would otherwise launch a
// daemon that outlives the program; the user bus at $XDG_RUNTIME_DIR/bus is what it finds unaided.
std::optional<QDBusConnection> runningSessionBus()
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
        if (runtime.isEmpty() || !QFileInfo::exists(QDir(runtime).filePath(QStringLiteral("bus"))))
            return std::nullopt;
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return std::nullopt;
    return bus;
}

ColorSchemeWatcher::ColorSchemeWatcher(QObject *parent)
    : QObject(parent)
{
    if (const std::optional<QDBusConnection> bus = runningSessionBus())
        new PortalListener(*bus, this);
}

} // namespace dorvika::platform

#include "appearance.moc"
