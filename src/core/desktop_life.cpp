#include "core/desktop_life.h"

#include "model/places.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

#include <nlohmann/json.hpp>

using namespace Qt::StringLiterals;

namespace dorvika {

namespace {

const char *const kStartAtLogin = "startAtLogin";
const char *const kConnectOnStart = "connectOnStart";
const char *const kNotifications = "notifications";
const char *const kKillSwitch = "killSwitch";
const char *const kAllowLan = "allowLan";

// What settings.json holds: its object, or none when the file cannot be used (then `found` says
// what is there).
std::optional<nlohmann::ordered_json> readObject(const QString &path, platform::SmallFile *found = nullptr)
{
    const platform::SmallFile file = platform::readSmallFile(path, DesktopSettings::maxFileBytes);
    if (found)
        *found = file;
    if (file.kind == platform::SmallFile::Kind::missing || (file.bytes && file.bytes->isEmpty()))
        return nlohmann::ordered_json::object();
    if (!file.bytes)
        return std::nullopt;
    nlohmann::ordered_json json = nlohmann::ordered_json::parse(file.bytes->begin(), file.bytes->end(), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    return json;
}

bool flag(const nlohmann::ordered_json &json, const char *key, bool fallback)
{
    const auto found = json.find(key);
    return found != json.end() && found->is_boolean() ? found->get<bool>() : fallback;
}

} // namespace

// ---- the settings file ----

QString DesktopSettings::filePath(const QString &dataDir)
{
    return QDir(dataDir).filePath(u"settings.json"_s);
}

DesktopSettings DesktopSettings::read(const QString &dataDir)
{
    const nlohmann::ordered_json json = readObject(filePath(dataDir)).value_or(nlohmann::ordered_json::object());
    const DesktopSettings defaults;
    return {flag(json, kStartAtLogin, defaults.startAtLogin), flag(json, kConnectOnStart, defaults.connectOnStart),
            flag(json, kNotifications, defaults.notifications), flag(json, kKillSwitch, defaults.killSwitch),
            flag(json, kAllowLan, defaults.allowLan)};
}

std::optional<platform::WriteFailure> DesktopSettings::write(const QString &dataDir) const
{
    const QString path = filePath(dataDir);
    platform::SmallFile found;
    std::optional<nlohmann::ordered_json> json = readObject(path, &found);
    if (!json) {
        // What cannot be used is kept before it is written over; a folder stays and the write says so,
        // and a FIFO or the like holds nothing to keep.
        if (found.kind == platform::SmallFile::Kind::regular) {
            platform::WriteFailure failure;
            if (!platform::copyAside(path, &failure))
                return failure;
        }
        json = nlohmann::ordered_json::object();
    }
    (*json)[kStartAtLogin] = startAtLogin;
    (*json)[kConnectOnStart] = connectOnStart;
    (*json)[kNotifications] = notifications;
    (*json)[kKillSwitch] = killSwitch;
    (*json)[kAllowLan] = allowLan;
    const std::string text = json->dump(2) + '\n';
    if (!QFileInfo(dataDir).isDir() && !QDir().mkpath(dataDir))
        return platform::WriteFailure{path, 0, u"the folder cannot be made"_s};
    return platform::writeFileAtomically(path, QByteArray::fromStdString(text));
}

// ---- the desktop life ----

DesktopLife::DesktopLife(AppController &controller, QString dataDir, platform::SystemEvents *events,
                         LifeTimings timings, QObject *parent)
    : QObject(parent)
    , _controller(controller)
    , _dataDir(std::move(dataDir))
    , _timings(timings)
    , _settings(DesktopSettings::read(_dataDir))
{
    _settle.setSingleShot(true);
    _settle.setInterval(_timings.settle);
    QObject::connect(&_settle, &QTimer::timeout, this, [this] { _recover(_eventAt); });
    QObject::connect(&controller, &AppController::changed, this, &DesktopLife::_onControllerChanged);
    controller.vpn().followKillSwitch({_settings.killSwitch, _settings.allowLan});
    QObject::connect(&controller.vpn(), &Vpn::guardChanged, this, &DesktopLife::changed);
    QObject::connect(&controller, &AppController::signInExpired, this,
                     [this] { _tell(u"登录已过期"_s, AccountError::loginExpiredError().message()); });
    if (events)
        listenTo(events);
    _onControllerChanged();
}

void DesktopLife::listenTo(platform::SystemEvents *events)
{
    QObject::connect(events, &platform::SystemEvents::woke, this, &DesktopLife::_heard);
    QObject::connect(events, &platform::SystemEvents::networkChanged, this, &DesktopLife::_heard);
    _controller.vpn().listenTo(events); // a pause that ended during a sleep ends at the wake
}

QCoro::Task<bool> DesktopLife::setStartAtLogin(bool on)
{
    QPointer self(this);
    const Autostart autostart = _autostart;
    std::optional<QString> refused;
    if (autostart)
        refused = co_await autostart(on);
    if (!self)
        co_return !refused;
    bool done = !refused;
    if (refused) {
        Q_EMIT switchRefused(*refused);
    } else if (_settings.startAtLogin != on) {
        DesktopSettings next = _settings;
        next.startAtLogin = on;
        done = _keep(next);
        // Not kept: the switch shows what settings.json holds, and the system goes back to it too.
        if (!done && autostart) {
            co_await autostart(!on);
            if (!self)
                co_return false;
        }
    }
    Q_EMIT changed(); // also when refused: a switch that moved goes back
    co_return done;
}

void DesktopLife::setConnectOnStart(bool on)
{
    if (_settings.connectOnStart == on)
        return;
    DesktopSettings next = _settings;
    next.connectOnStart = on;
    _keep(next);
    Q_EMIT changed(); // also when refused: a switch that moved goes back
}

void DesktopLife::setNotifications(bool on)
{
    if (_settings.notifications == on)
        return;
    DesktopSettings next = _settings;
    next.notifications = on;
    _keep(next);
    Q_EMIT changed();
}

QCoro::Task<bool> DesktopLife::setKillSwitch(bool on)
{
    DesktopSettings next = _settings;
    next.killSwitch = on;
    co_return co_await _switchGuard(next);
}

QCoro::Task<bool> DesktopLife::setAllowLan(bool allow)
{
    DesktopSettings next = _settings;
    next.allowLan = allow;
    co_return co_await _switchGuard(next);
}

QCoro::Task<QString> DesktopLife::liftBlock()
{
    const QString refused = co_await _controller.vpn().liftBlock();
    co_return refused;
}

QCoro::Task<QString> DesktopLife::grantCoreRights()
{
    const QString refused = co_await _controller.vpn().grantCoreRights();
    co_return refused;
}

QCoro::Task<bool> DesktopLife::_switchGuard(DesktopSettings next)
{
    if (next == _settings)
        co_return true;
    QPointer self(this);
    Vpn &vpn = _controller.vpn();
    const KillSwitch before{_settings.killSwitch, _settings.allowLan};
    const KillSwitch wanted{next.killSwitch, next.allowLan};
    const QString refused = co_await vpn.setKillSwitch(wanted);
    if (!self)
        co_return false;
    bool done = refused.isEmpty();
    if (!done) {
        Q_EMIT switchRefused(refused);
    } else if (!_keep(next)) {
        // Not kept: the controller goes back to what settings.json holds.
        done = false;
        const QString back = co_await vpn.setKillSwitch(before);
        Q_UNUSED(back);
        if (!self)
            co_return false;
    }
    Q_EMIT changed(); // also when refused: a switch that moved goes back
    co_return done;
}

bool DesktopLife::_keep(const DesktopSettings &next)
{
    if (const std::optional<platform::WriteFailure> failure = next.write(_dataDir)) {
        Q_EMIT switchRefused(failure->notSavedMessage());
        return false;
    }
    _settings = next;
    return true;
}

void DesktopLife::_onControllerChanged()
{
    if (!_sawReady && _controller.ready()) {
        _sawReady = true;
        if (_settings.connectOnStart && _controller.state().status == TunnelStatus::disconnected)
            _connectOnStart();
    }
    const TunnelState now = _controller.state();
    if (now == _seen)
        return;
    const TunnelState before = std::exchange(_seen, now);
    _onStateChange(before, now);
}

void DesktopLife::_onStateChange(const TunnelState &before, const TunnelState &now)
{
    switch (now.status) {
    case TunnelStatus::paused:
        _pausedAt = QDateTime::currentDateTime();
        break;
    case TunnelStatus::connecting:
        // The resume timer fired (a resume by hand comes well before the end of the pause).
        if (before.status == TunnelStatus::paused && before.resumeAt && _pausedAt.isValid()) {
            const qint64 length = _pausedAt.msecsTo(*before.resumeAt);
            _resumingByItself = QDateTime::currentDateTime().msecsTo(*before.resumeAt) <= length / 10;
        }
        break;
    case TunnelStatus::connected:
        if (std::exchange(_resumingByItself, false))
            _tell(u"暂停结束，已恢复连接"_s, _placeOf(now.link));
        _restarting = false;
        break;
    case TunnelStatus::disconnected:
        if (now.message && before.status == TunnelStatus::connected) {
            _coreStopped(*now.message);
        } else if (now.message && before.status == TunnelStatus::connecting) {
            if (_resumingByItself)
                _tell(u"暂停结束，但没能恢复连接"_s, *now.message);
            else if (_restarting)
                _tell(u"重新连接失败"_s, *now.message);
        }
        _resumingByItself = false;
        if (!now.message || before.status != TunnelStatus::connected)
            _restarting = false;
        break;
    }
}

// The core ended while connected, and nobody asked it to.
void DesktopLife::_coreStopped(const QString &message)
{
    const bool mayRestart = !_lastRestart.isValid() || _lastRestart.elapsed() >= _timings.reconnectSpacing.count();
    if (!mayRestart) {
        _restarting = false;
        _tell(u"连接已断开"_s, message); // a core that keeps dying stays down with its message
        return;
    }
    _lastRestart.start();
    _tell(u"连接中断，正在重新连接"_s, message);
    _restart();
}

// Connects to the saved choice; "" when it started, else why not (a save that failed included: nobody
// awaits these connects, so a failure must not end as an exception nobody sees).
QCoro::Task<QString> DesktopLife::_connectSavedChoice()
{
    try {
        const ConnectOutcome outcome = co_await _controller.connectSavedChoice();
        co_return _controller.outcomeMessage(outcome);
    } catch (const std::exception &error) {
        co_return failureMessage(error);
    }
}

QCoro::Task<> DesktopLife::_restart()
{
    _restarting = true;
    QPointer self(this);
    const QString refused = co_await _connectSavedChoice();
    if (!self)
        co_return;
    if (!refused.isEmpty()) {
        _restarting = false;
        _tell(u"重新连接失败"_s, refused);
    }
}

QCoro::Task<> DesktopLife::_connectOnStart()
{
    QPointer self(this);
    const QString refused = co_await _connectSavedChoice();
    if (self && !refused.isEmpty())
        Q_EMIT connectRefused(refused);
}

void DesktopLife::_heard()
{
    if (!_settle.isActive())
        _eventAt = QDateTime::currentDateTime();
    _settle.start();
}

// After a wake or a network change: a tunnel connected before it is started again on the same
// choice (its core holds sockets of the old network); the lines are measured again in every state.
QCoro::Task<> DesktopLife::_recover(QDateTime since)
{
    QPointer self(this);
    const TunnelState state = _controller.state();
    // A tunnel (re)connected after the event already runs on the new network.
    if (state.status == TunnelStatus::connected && state.connectedAt && *state.connectedAt <= since) {
        const QString refused = co_await _connectSavedChoice();
        if (!self)
            co_return;
        if (!refused.isEmpty())
            _tell(u"重新连接失败"_s, refused);
    }
    co_await _controller.measure();
}

void DesktopLife::_tell(const QString &title, const QString &body)
{
    if (!_settings.notifications || !_notifier)
        return;
    if (_windowShowsNews && _windowShowsNews())
        return;
    _notifier(title, body);
}

QString DesktopLife::_placeOf(const std::optional<QString> &link) const
{
    const std::optional<Line> line = link ? _controller.lineByLink(*link) : std::nullopt;
    if (!line)
        return QString();
    const City *city = line->city();
    return city ? city->label() : line->name;
}

} // namespace dorvika
