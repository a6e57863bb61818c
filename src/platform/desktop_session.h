#pragma once

#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace dorvika::platform {

// ---- start at login ----
// Linux: an XDG autostart entry ($XDG_CONFIG_HOME/autostart/dorvika.desktop) that starts a small
// launcher in the configuration folder, which starts program: the program's path, whatever it holds
// (spaces, %, quotes, newlines, tabs…), is written only into the launcher, and the entry names a path
// the program chose. Both are written with writeFileAtomically.
// Windows: a scheduled task that runs program at the user's logon with highest privileges (a Run key
// cannot start a program that asks for elevation).
// None when the system now does as asked; else why not, in Chinese ("开机启动没有打开：磁盘满了（…）").
QCoro::Task<std::optional<QString>> setStartAtLogin(bool on, QString program);
// Where the autostart entry and its launcher live on Linux; empty on Windows.
QString autostartEntryPath();
QString autostartLauncherPath();

// ---- notifications ----
// Shows a desktop notification (freedesktop notifications over the session bus). False where this
// system shows them otherwise (on Windows: the tray icon's balloon) or no session bus runs.
bool sendNotification(const QString &title, const QString &body);

// ---- what happens to the computer ----
// Tells when the computer woke from sleep or its default network changed. The base class is the
// contract (tests send the signals themselves); forThisComputer() listens to the system: logind's
// PrepareForSleep and NetworkManager on Linux (Qt's network information where NetworkManager does
// not run), the power broadcast and Qt's network information on Windows.
class SystemEvents : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    static std::unique_ptr<SystemEvents> forThisComputer();

Q_SIGNALS:
    void woke();
    void networkChanged();
};

// Tells events' networkChanged as Qt's network information hears the system.
void watchNetworkThroughQt(SystemEvents *events);

} // namespace dorvika::platform
