#include "platform/desktop_session.h"
#include "platform/folders.h"
#include "platform/linux/network_manager.h"
#include "platform/linux/session_bus.h"
#include "platform/file_error.h"
#include "platform/saved_file.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QVariantMap>

#include <cerrno>
#include <optional>

#include <unistd.h>

namespace dorvika::platform {
namespace {

const auto notificationsService = QStringLiteral("org.freedesktop.Notifications");
const auto notificationsPath = QStringLiteral("/org/freedesktop/Notifications");

// A desktop entry's Exec value that starts the file at `path`, in the freedesktop.org entry format:
// quoted, with the characters reserved inside quotes escaped and `%` (a field code) doubled, then
// with the escapes of a string value (backslash, newline, tab, carriage return). GLib starts an entry
// only when its first word names a program, read with `%%` still doubled: a path with `%` is
// therefore given to /bin/sh, which GLib finds.
QString execValue(const QString &path)
{
    QString quoted = path;
    for (const char *reserved : {"\\", "\"", "`", "$"})
        quoted.replace(QLatin1String(reserved), u'\\' + QLatin1String(reserved));
    quoted = u'"' + quoted.replace(u'%', QStringLiteral("%%")) + u'"';
    quoted.replace(u'\\', QStringLiteral("\\\\"));
    quoted.replace(u'\n', QStringLiteral("\\n")).replace(u'\t', QStringLiteral("\\t")).replace(u'\r', QStringLiteral("\\r"));
    return path.contains(u'%') ? QStringLiteral("/bin/sh ") + quoted : quoted;
}

// A character the entry cannot hold even escaped.
bool unsayable(QChar c)
{
    return (c.unicode() < 0x20 && c != u'\n' && c != u'\t' && c != u'\r') || c.unicode() == 0x7f;
}

// The launcher: the shell's single quotes take every byte as it is but the quote itself.
QByteArray launcherScript(const QString &program)
{
    QByteArray quoted = QFile::encodeName(program);
    quoted.replace('\'', "'\\''");
    return "#!/bin/sh\n"
           "# Brassvane's start at login: the autostart entry dorvika.desktop starts this file.\n"
           "exec '" + quoted + "' \"$@\"\n";
}

QString failureReason(const char *what, const WriteFailure &failure)
{
    return QString::fromUtf8(what) + failure.reason();
}

// Makes the folder when it is missing; owner-only when `privateFolder`.
std::optional<WriteFailure> makeFolder(const QString &folder, bool privateFolder)
{
    if (QFileInfo(folder).isDir())
        return std::nullopt;
    errno = 0;
    if (!QDir().mkpath(folder)) {
        const int cause = errno;
        return WriteFailure{folder, cause, cause != 0 ? systemWords(cause) : QString()};
    }
    if (privateFolder)
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return std::nullopt;
}

// Removes the file when it is there.
std::optional<WriteFailure> removeFile(const QString &path)
{
    if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
        return std::nullopt;
    if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
        return std::nullopt;
    const int cause = errno;
    return WriteFailure{path, cause, systemWords(cause)};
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

// Hears NetworkManager: the network coming back (its state reaching "connected, reaching the
// internet" from another it had told), or the primary connection moving to another medium (cable to
// Wi-Fi). The first values it tells are no change. Qt's network information would tell the same, but
// it loads every backend it has, the GLib one with GIO and a thread of its own.
class NetworkListener : public QObject
{
    Q_OBJECT
public:
    NetworkListener(SystemEvents *events, QDBusConnection bus)
        : QObject(events)
        , _events(events)
    {
        bus.connect(service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                    this, SLOT(propertiesChanged(QString,QVariantMap,QStringList)));
        QDBusMessage all = QDBusMessage::createMethodCall(service, path, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("GetAll"));
        all << interface;
        bus.callWithCallback(all, this, SLOT(take(QVariantMap)));
    }

public Q_SLOTS:
    void propertiesChanged(const QString &changedInterface, const QVariantMap &changed, const QStringList &)
    {
        if (changedInterface == interface)
            take(changed);
    }

    void take(const QVariantMap &values)
    {
        bool change = false;
        if (const auto state = values.constFind(QStringLiteral("State")); state != values.constEnd()) {
            const uint now = state->toUInt();
            change |= now == connectedGlobal && _state && *_state != now && *_state != stateUnknown;
            _state = now;
        }
        if (const auto type = values.constFind(QStringLiteral("PrimaryConnectionType")); type != values.constEnd()) {
            const Medium now = mediumOf(type->toString());
            change |= _medium && *_medium != Medium::Unknown && *_medium != now;
            _medium = now;
        }
        if (change)
            Q_EMIT _events->networkChanged();
    }

private:
    enum class Medium { Unknown, Ethernet, WiFi, Cellular, Bluetooth };

    static Medium mediumOf(const QString &type)
    {
        if (type == u"802-3-ethernet")
            return Medium::Ethernet;
        if (type == u"802-11-wireless")
            return Medium::WiFi;
        if (type == u"gsm" || type == u"cdma")
            return Medium::Cellular;
        if (type == u"bluetooth")
            return Medium::Bluetooth;
        return Medium::Unknown;
    }

    static constexpr uint stateUnknown = 0;
    static constexpr uint connectedGlobal = 70;
    inline static const QString service = QStringLiteral("org.freedesktop.NetworkManager");
    inline static const QString path = QStringLiteral("/org/freedesktop/NetworkManager");
    inline static const QString interface = QStringLiteral("org.freedesktop.NetworkManager");

    SystemEvents *_events;
    std::optional<uint> _state;    // none until told
    std::optional<Medium> _medium; // none until told
};

} // namespace

QString autostartEntryPath()
{
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return QDir(config).filePath(QStringLiteral("autostart/dorvika.desktop"));
}

QString autostartLauncherPath()
{
    return QDir(configFolder()).filePath(QStringLiteral("start-at-login"));
}

QCoro::Task<std::optional<QString>> setStartAtLogin(bool on, QString program)
{
    const QString entryPath = autostartEntryPath();
    const QString launcherPath = autostartLauncherPath();
    if (!on) {
        if (const auto failure = removeFile(entryPath))
            co_return failureReason("开机启动没有关闭：", *failure);
        removeFile(launcherPath); // started by nothing now
        co_return std::nullopt;
    }
    for (const QChar c : launcherPath) {
        if (unsayable(c))
            co_return QStringLiteral("开机启动没有打开：配置文件夹 %1 的路径里有控制字符，桌面不能从那里启动程序")
                .arg(configFolder());
    }
    std::optional<WriteFailure> failure = makeFolder(configFolder(), true);
    if (!failure)
        failure = writeFileAtomically(launcherPath, launcherScript(program),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!failure)
        failure = makeFolder(QFileInfo(entryPath).path(), false);
    if (!failure) {
        const QString entry = QStringLiteral("[Desktop Entry]\n"
                                             "Type=Application\n"
                                             "Name=Brassvane\n"
                                             "Exec=%1\n"
                                             "Icon=dorvika\n"
                                             "Terminal=false\n"
                                             "X-GNOME-Autostart-enabled=true\n")
                                  .arg(execValue(launcherPath));
        failure = writeFileAtomically(entryPath, entry.toUtf8(),
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    }
    if (failure)
        co_return failureReason("开机启动没有打开：", *failure);
    co_return std::nullopt;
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

void listenToNetworkManager(SystemEvents *events, const QDBusConnection &bus)
{
    new NetworkListener(events, bus);
}

void watchNetwork(SystemEvents *events)
{
    const QDBusConnection bus = QDBusConnection::systemBus();
    if (bus.isConnected() && bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.NetworkManager")))
        listenToNetworkManager(events, bus);
    else
        watchNetworkThroughQt(events);
}

} // namespace dorvika::platform

#include "desktop_session.moc"
