#include "platform/appearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace dorvika::platform {
namespace {

const auto portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const auto portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const auto settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const auto appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const auto colorSchemeKey = QStringLiteral("color-scheme");
constexpr int portalTimeoutMs = 250;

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

// Listens for the portal's SettingChanged signal.
class PortalListener : public QObject
{
    Q_OBJECT
public:
    explicit PortalListener(ColorSchemeWatcher *watcher)
        : QObject(watcher)
        , _watcher(watcher)
    {
        QDBusConnection::sessionBus().connect(portalService, portalPath, settingsInterface,
                                              QStringLiteral("SettingChanged"), this,
                                              SLOT(changed(QString, QString, QDBusVariant)));
    }

private slots:
    void changed(const QString &ns, const QString &key, const QDBusVariant &value)
    {
        if (ns == appearanceNamespace && key == colorSchemeKey)
            _watcher->_set(darkFromScheme(value.variant()));
    }

private:
    ColorSchemeWatcher *_watcher;
};

} // namespace

bool prefersDark()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage call = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface,
                                                       QStringLiteral("Read"));
    call << appearanceNamespace << colorSchemeKey;
    const QDBusMessage reply = bus.call(call, QDBus::Block, portalTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return darkFromScheme(reply.arguments().constFirst());
}

ColorSchemeWatcher::ColorSchemeWatcher(bool initial, QObject *parent)
    : QObject(parent)
    , _dark(initial)
{
    if (QDBusConnection::sessionBus().isConnected())
        new PortalListener(this);
}

} // namespace dorvika::platform

#include "appearance.moc"
