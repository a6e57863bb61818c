#pragma once

#include "core/controller.h"
#include "platform/desktop_session.h"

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

    bool operator==(const DesktopSettings &) const = default;

    static QString filePath(const QString &dataDir);
    // Missing or malformed file or keys: the defaults.
    static DesktopSettings read(const QString &dataDir);
    // Atomically; keys this version does not know are kept as they are. False with the reason when
    // the file cannot be written.
    bool write(const QString &dataDir, QString *failure = nullptr) const;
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
    using Autostart = std::function<QCoro::Task<bool>(bool on)>;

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

    const DesktopSettings &settings() const { return _settings; }
    // True when the system now starts the program at login as asked; the switch stays otherwise.
    QCoro::Task<bool> setStartAtLogin(bool on);
    void setConnectOnStart(bool on);
    void setNotifications(bool on);

Q_SIGNALS:
    void changed();
    // Connecting on start ended with this outcome (no line, or the core is missing): the message
    // the connect button would show.
    void connectRefused(dorvika::ConnectOutcome outcome);

private:
    void _onControllerChanged();
    void _onStateChange(const TunnelState &before, const TunnelState &now);
    void _coreStopped(const QString &message);
    void _heard();
    QCoro::Task<> _connectOnStart();
    QCoro::Task<> _restart();
    QCoro::Task<> _recover(QDateTime since);
    void _tell(const QString &title, const QString &body);
    void _save();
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
