/*
 * Delivers tunnel states to subscribers and supplies the kill switch answers for a platform that
 * overrides none of them. StateChannel stores only receivers and listeners: the caller hands in
 * the current state on subscribing and each later one through send. Both post queued calls, so no
 * listener runs inside them.
 */
#include "core/vpn.h"

#include <QMetaObject>

using namespace Qt::StringLiterals;

namespace dorvika {

QString toString(TunnelStatus status)
{
    switch (status) {
    case TunnelStatus::disconnected: return u"TunnelStatus.disconnected"_s;
    case TunnelStatus::connecting: return u"TunnelStatus.connecting"_s;
    case TunnelStatus::connected: return u"TunnelStatus.connected"_s;
    case TunnelStatus::paused: return u"TunnelStatus.paused"_s;
    }
    return {};
}

const TunnelState &TunnelState::disconnected()
{
    static const TunnelState state;
    return state;
}

void StateChannel::subscribe(QObject *receiver, const TunnelState &current, StateListener listener)
{
    // Entries of deleted receivers are removed only here; until then send skips them through their
    // null QPointer.
    _subscribers.removeIf([](const Subscriber &each) { return each.receiver.isNull(); });
    _subscribers.append({receiver, listener});
    // Posted at once, so the current state arrives ahead of those sent later from this thread.
    QMetaObject::invokeMethod(receiver, [listener, current] { listener(current); }, Qt::QueuedConnection);
}

// Queued calls to the same thread run in the order they were posted, which keeps the states in order.
void StateChannel::send(const TunnelState &state)
{
    for (const Subscriber &each : std::as_const(_subscribers)) {
        if (QObject *receiver = each.receiver.data())
            QMetaObject::invokeMethod(receiver, [listener = each.listener, state] { listener(state); },
                                      Qt::QueuedConnection);
    }
}

QCoro::Task<QString> Vpn::setKillSwitch(KillSwitch value)
{
    // Switching on is refused with a reason, while switching off returns the empty string that
    // means done.
    co_return value.on ? u"这台电脑上还不能用断网保护"_s : QString();
}

QCoro::Task<QString> Vpn::liftBlock()
{
    co_return QString();
}

QCoro::Task<QString> Vpn::grantCoreRights()
{
    co_return QString();
}

} // namespace dorvika
