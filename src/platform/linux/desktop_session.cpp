#include "platform/desktop_session.h"
#include "platform/linux/session_bus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

namespace dorvika::platform {
namespace {

const auto notificationsService = QStringLiteral("org.freedesktop.Notifications");
const auto notificationsPath = QStringLiteral("/org/freedesktop/Notifications");

// A desktop entry's Exec value: quoted, with the characters the format reserves escaped.
QString execValue(const QString &program)
{
    QString quoted = program;
    for (const char *reserved : {"\\", "\"", "`", "$"})
        quoted.replace(QLatin1String(reserved), u'\\' + QLatin1String(reserved));
    quoted = u'"' + quoted.replace(u'%', QStringLiteral("%%")) + u'"'; // % starts a field code
    return quoted.replace(u'\\', QStringLiteral("\\\\")); // string values escape backslashes once more
}

// Hears PrepareForSleep(false): the computer has woken.
class SleepListener : public QObject
{
    Q_OBJECT
public:
    explicit SleepListener(SystemEvents *events)
        : QObject(events)
        , _events(events)
    {
        QDBusConnection::systemBus().connect(QStringLiteral("org.freedesktop.login1"),
                                             QStringLiteral("/org/freedesktop/login1"),
                                             QStringLiteral("org.freedesktop.login1.Manager"),
                                             QStringLiteral("PrepareForSleep"), this, SLOT(prepareForSleep(bool)));
    }

public Q_SLOTS:
    void prepareForSleep(bool goingToSleep)
    {
        if (!goingToSleep)
            Q_EMIT _events->woke();
    }

private:
    SystemEvents *_events;
};

} // namespace

QString autostartEntryPath()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("autostart/dorvika.desktop"));
}

QCoro::Task<bool> setStartAtLogin(bool on, QString program)
{
    const QString path = autostartEntryPath();
    if (!on)
        co_return !QFile::exists(path) || QFile::remove(path);
    const QString entry = QStringLiteral("[Desktop Entry]\n"
                                         "Type=Application\n"
                                         "Name=Brassvane\n"
                                         "Exec=%1\n"
                                         "Icon=dorvika\n"
                                         "Terminal=false\n"
                                         "X-GNOME-Autostart-enabled=true\n")
                              .arg(execValue(program));
    QSaveFile file(path);
    co_return QDir().mkpath(QFileInfo(path).path()) && file.open(QIODevice::WriteOnly)
        && file.write(entry.toUtf8()) >= 0 && file.commit();
}

bool sendNotification(const QString &title, const QString &body)
{
    const std::optional<QDBusConnection> bus = runningSessionBus();
    if (!bus)
        return false;
    QDBusMessage notify = QDBusMessage::createMethodCall(notificationsService, notificationsPath,
                                                         notificationsService, QStringLiteral("Notify"));
    // app name, replaces id, icon, summary, body, actions, hints, expiry (-1: the server's default)
    notify << QStringLiteral("Brassvane") << uint(0) << QStringLiteral("dorvika") << title << body << QStringList()
           << QVariantMap() << -1;
    return bus->send(notify); // not waited for: no answer is needed
}

void watchSleep(SystemEvents *events)
{
    if (QDBusConnection::systemBus().isConnected())
        new SleepListener(events);
}

} // namespace dorvika::platform

#include "desktop_session.moc"
