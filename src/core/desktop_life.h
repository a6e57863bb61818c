#pragma once

#include "core/controller.h"
#include "platform/desktop_session.h"
#include "platform/saved_file.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

namespace dorvika {

// The desktop switches, kept in settings.json beside lines.json.
struct DesktopSettings
{
    bool startAtLogin = false;
    bool connectOnStart = false;
    bool notifications = true;
    bool killSwitch = false;
    bool allowLan = true;

    bool operator==(const DesktopSettings &) const = default;

    // The most of settings.json that is read: a larger file is not used.
    static constexpr qint64 maxFileBytes = 1024 * 1024;

    static QString filePath(const QString &dataDir);
    // The defaults for a missing file or key, and for a file that cannot be used: not a regular file
    // (a folder, a FIFO…), larger than maxFileBytes, or no JSON object. Never waits and never reads
    // more than maxFileBytes.
    static DesktopSettings read(const QString &dataDir);
    // Atomically (platform::writeFileAtomically); keys this version does not know are kept as they
    // are. A file that could not be used is first copied aside as lines.json is
    // (settings.json.unreadable-<date-time>). When the copy or the write fails, the file on disk is
    // left as it was and the reason is returned.
    std::optional<platform::WriteFailure> write(const QString &dataDir) const;
};

// How long recovery waits; tests shorten them.
struct LifeTimings
{
    // A core that dies is started again at most once in this time.
    std::chrono::milliseconds reconnectSpacing = std::chrono::minutes(1);
    // After a wake or a network change: lets the network settle, and makes one event of a wake and
    // the network changes that come with it.
    std::chrono::milliseconds settle = std::chrono::seconds(2);
};

// The program's life on a desktop beside the controller: connecting on start, starting a core that
// died again, recovering after sleep and network changes, and telling the user through desktop
// notifications what happened while the window was not looked at. It drives the controller only
// through its public operations.
class DesktopLife : public QObject
{
    Q_OBJECT
public:
    using Notifier = std::function<void(const QString &title, const QString &body)>;
    // Switches start at login; none when the system now does as asked, else why not (in Chinese).
    using Autostart = std::function<QCoro::Task<std::optional<QString>>(bool on)>;

    DesktopLife(AppController &controller, QString dataDir, platform::SystemEvents *events, LifeTimings timings = {},
                QObject *parent = nullptr);

    // Where notifications go (nowhere until set); whether the window is in front and shows the
    // state itself (then none is sent); how start at login is switched.
    void setNotifier(Notifier notifier) { _notifier = std::move(notifier); }
    void setWindowShowsNews(std::function<bool()> shows) { _windowShowsNews = std::move(shows); }
    void setAutostart(Autostart autostart) { _autostart = std::move(autostart); }
    // Follows the wakes and network changes that events tells (also later than construction), and
    // lets the platform controller follow the wakes too.
    void listenTo(platform::SystemEvents *events);

    // The switches as settings.json holds them: a change is kept only when it was written.
    const DesktopSettings &settings() const { return _settings; }
    // True when the system now starts the program at login as asked and settings.json says so;
    // otherwise the switch and the system stay as they were, and switchRefused says why.
    QCoro::Task<bool> setStartAtLogin(bool on);
    // Kept when settings.json could be written; otherwise the switch stays and switchRefused says why.
    void setConnectOnStart(bool on);
    void setNotifications(bool on);
    // The kill switch and its local network exception: true when the platform controller follows it
    // now (blocking or lifting at once as the tunnel needs) and settings.json says so; otherwise the
    // switch stays and switchRefused says why.
    QCoro::Task<bool> setKillSwitch(bool on);
    QCoro::Task<bool> setAllowLan(bool allow);
    // Whether the platform controller's block is in place.
    bool blocking() const { return _controller.vpn().blocking(); }
    // Lifts the block by hand (a block a crash left, one kept after the core stopped); "" or why not.
    QCoro::Task<QString> liftBlock();
    // Whether the core lacks its network right; granting it, "" or why not.
    bool coreNeedsRights() const { return _controller.vpn().coreNeedsRights(); }
    QCoro::Task<QString> grantCoreRights();

Q_SIGNALS:
    // Also when a change was refused: a switch that moved goes back.
    void changed();
    // A switch did not change; the message says why ("没有保存：磁盘满了（No space left on device）").
    void switchRefused(const QString &message);
    // Connecting on start did not start a tunnel (no line, the core is missing, a save failed): the
    // message the connect button would show.
    void connectRefused(const QString &message);

private:
    void _onControllerChanged();
    void _onStateChange(const TunnelState &before, const TunnelState &now);
    void _coreStopped(const QString &message);
    void _heard();
    QCoro::Task<QString> _connectSavedChoice();
    QCoro::Task<> _connectOnStart();
    QCoro::Task<> _restart();
    QCoro::Task<> _recover(QDateTime since);
    void _tell(const QString &title, const QString &body);
    // Writes next to settings.json and keeps it; on failure says why and keeps the switches as they were.
    bool _keep(const DesktopSettings &next);
    QCoro::Task<bool> _switchGuard(DesktopSettings next);
    QString _placeOf(const std::optional<QString> &link) const;

    AppController &_controller;
    const QString _dataDir;
    const LifeTimings _timings;
    DesktopSettings _settings;
    Notifier _notifier;
    std::function<bool()> _windowShowsNews;
    Autostart _autostart;
    bool _sawReady = false;
    TunnelState _seen = TunnelState::disconnected();
    QDateTime _pausedAt;
    bool _resumingByItself = false; // a pause ended on its own and its start is running
    bool _restarting = false;       // a start after the core died is running
    QElapsedTimer _lastRestart;
    QTimer _settle;
    QDateTime _eventAt; // the first of the events the settle timer gathers
};

} // namespace dorvika
