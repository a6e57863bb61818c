#pragma once

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include "core/kill_switch.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace dorvika::platform {
class SystemEvents;
}

namespace dorvika {

// In this order: the screens pick colours and texts by it.
enum class TunnelStatus { disconnected, connecting, connected, paused };

QString toString(TunnelStatus status); // "TunnelStatus.connected"

struct TunnelState
{
    TunnelStatus status = TunnelStatus::disconnected;
    std::optional<QString> message; // why the tunnel is down; only after a failure
    std::optional<QString> link;
    std::optional<QDateTime> connectedAt;
    std::optional<QDateTime> resumeAt;

    bool operator==(const TunnelState &) const = default;

    static const TunnelState &disconnected(); // the initial state; no other field
};

// Cumulative bytes through the tunnel since the core started.
struct Traffic
{
    qint64 rx = 0;
    qint64 tx = 0;
    bool operator==(const Traffic &) const = default;
};

struct DebugHandoff
{
    QString connect;
    QString feed;
    QString lines;
};

using StateListener = std::function<void(const TunnelState &)>;

// Delivers every state to all subscribers, each one a turn of the event loop after it was sent,
// in order. A new subscriber first gets the current state.
class StateChannel
{
public:
    void subscribe(QObject *receiver, const TunnelState &current, StateListener listener);
    void send(const TunnelState &state);

private:
    struct Subscriber
    {
        QPointer<QObject> receiver;
        StateListener listener;
    };
    QList<Subscriber> _subscribers;
};

// The platform controller: the one object through which the application touches the system.
class Vpn : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Subscribes listener (called on receiver's thread, never after receiver is gone).
    virtual void states(QObject *receiver, StateListener listener) = 0;
    // Follows what events tells of the computer (a wake: timers may have stood still meanwhile).
    virtual void listenTo(platform::SystemEvents *events) { Q_UNUSED(events); }
    virtual QCoro::Task<QString> loadLines() = 0;
    // Where the last load copied a lines.json that held no book, before anything was written over it.
    virtual std::optional<QString> unreadableBookCopy() const { return std::nullopt; }
    virtual QCoro::Task<> saveLines(QString text) = 0;
    virtual QCoro::Task<DebugHandoff> takeDebugHandoff() = 0;
    virtual QCoro::Task<QString> coreVersion() = 0;
    virtual QCoro::Task<bool> prepare() = 0;
    // Why prepare() says no, for the user; empty: the platform's permission is missing.
    virtual QString notPreparedReason() const { return {}; }
    // Where the proxy core belongs while it is not there, as the user writes the folder; empty when it
    // is there (or the platform starts no core file of its own).
    virtual QString missingCoreFolder() const { return {}; }
    // The page that tells how the core is put in place (a file: or https: address), empty when this
    // installation has none; openUrl opens it.
    virtual QString coreHelp() const { return {}; }
    virtual QCoro::Task<> connect(QString config, QString link) = 0;
    virtual QCoro::Task<> disconnect() = 0;
    virtual QCoro::Task<> pause(int minutes) = 0;
    virtual QCoro::Task<> resume() = 0;
    virtual QCoro::Task<std::optional<Traffic>> traffic() = 0;
    virtual QCoro::Task<bool> openUrl(QString url) = 0;
    // Ends the tunnel as the program quits: the core stops and a block is lifted.
    virtual QCoro::Task<> shutdown() = 0;

    // ---- the kill switch ----
    // Whether this computer's program can block the traffic that does not go through the tunnel.
    virtual bool guardAvailable() const { return false; }
    // The switches the next connect follows; changes nothing now.
    virtual void followKillSwitch(KillSwitch value) { Q_UNUSED(value); }
    // The switches from now on, and what they mean at once: a live tunnel is blocked, switching off
    // lifts a block. Empty when done, else why not for the user (the switches then stay as they were).
    virtual QCoro::Task<QString> setKillSwitch(KillSwitch value);
    virtual KillSwitch killSwitch() const { return {}; }
    // Whether a block of this program is in place, also one an earlier run left.
    virtual bool blocking() const { return false; }
    // Lifts the block; empty when done, else why not.
    virtual QCoro::Task<QString> liftBlock();
    // Whether the core lacks the right to open its TUN device (read from its file), and granting it;
    // empty when granted, else why not.
    virtual bool coreNeedsRights() const { return false; }
    virtual QCoro::Task<QString> grantCoreRights();

Q_SIGNALS:
    // guardAvailable, killSwitch or blocking changed.
    void guardChanged();
};

} // namespace dorvika
