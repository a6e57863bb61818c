// The connect flow and measuring the lines.
#include "core/controller.h"
#include "core/controller_debug.h"
#include "core/latency.h"
#include "core/xray_config.h"

#include <QPointer>

#include <vector>

using namespace Qt::StringLiterals;

namespace dorvika {

// Turns the saved choice into a tunnel and times the lines it can pick from. choose, toggle and
// connectSavedChoice lead to _connect, which plans from _book and _latency, prepares _vpn, saves
// the visited country and hands over the built config. measure fills _latency and so steers the
// next plan without touching the tunnel itself. The controller can be destroyed during a co_await,
// so its members are read afterwards only behind a QPointer check.
std::optional<TunnelPlan> AppController::planFor(const Choice &choice) const
{
    return dorvika::planFor(choice, _book, _latency);
}

QCoro::Task<ConnectOutcome> AppController::_connect()
{
    // Fixed before the waits below: a change of the book meanwhile does not reach this config.
    const std::optional<TunnelPlan> plan = planFor(_book.choice);
    if (!plan)
        co_return ConnectOutcome::noLine;
    QPointer self(this);
    const bool prepared = co_await _vpn->prepare();
    if (!self || !prepared)
        co_return ConnectOutcome::denied;

    // first() needs a non-empty list, so a plan must hold at least one line.
    const Line first = plan->lines.first();
    if (const City *city = first.city()) {
        const QString country = city->country().code;
        const BookChange change = [&country](const LineBook &book) { return book.visited(country); };
        co_await _save(change);
        if (!self)
            co_return ConnectOutcome::started;
    }
    debugLine(u"plan: %1 main, %2 AI, chinaDirect %3, threats %4, ads %5"_s.arg(plan->lines.size())
                  .arg(plan->aiLines.size())
                  .arg(flagText(plan->chinaDirect), flagText(plan->threatBlock), flagText(plan->adBlock)));
    const QString config = buildTunnelConfig(*plan);
    co_await _vpn->connect(config, first.link);
    co_return ConnectOutcome::started;
}

QCoro::Task<ConnectOutcome> AppController::choose(Choice choice)
{
    // Both flags are read before the save, which replaces the choice compared here. The same
    // choice on a connected tunnel ends after the save; the same choice while disconnected, or a
    // new one while connected, goes on to _connect.
    const bool same = choice == _book.choice;
    const bool wasLive = live();
    QPointer self(this);
    const BookChange change = [&choice](const LineBook &book) { return book.copyWith({.choice = choice}); };
    co_await _save(change);
    if (!self || (same && wasLive))
        co_return ConnectOutcome::started;
    const ConnectOutcome outcome = co_await _connect();
    co_return outcome;
}

QCoro::Task<std::optional<ConnectOutcome>> AppController::toggle()
{
    switch (_state.status) {
    case TunnelStatus::paused:
        co_await _vpn->resume();
        co_return std::nullopt;
    case TunnelStatus::connected:
    case TunnelStatus::connecting:
        co_await _vpn->disconnect();
        co_return std::nullopt;
    case TunnelStatus::disconnected:
        break;
    }
    const ConnectOutcome outcome = co_await _connect();
    co_return outcome;
}

QCoro::Task<> AppController::disconnect()
{
    co_await _vpn->disconnect();
}

QCoro::Task<> AppController::pause(int minutes)
{
    co_await _vpn->pause(minutes);
}

QCoro::Task<> AppController::measure()
{
    if (_measuring)
        co_return;
    _measuring = true;
    _notify();
    QPointer self(this);

    // A line the probe cannot measure stays unmeasured rather than counting as failed.
    QList<Line> taken;
    for (const Line &line : _book.lines) {
        if (line.measurable())
            taken.append(line);
    }
    const std::chrono::milliseconds timeout = _options.probeTimeout;
    const QList<std::optional<int>> results = co_await handshakesMs(taken, timeout);
    if (!self)
        co_return;
    // Results are matched by index, so they must come in the order of taken. An empty result is
    // stored too: measured() then says true while latencyOf() gives nothing.
    for (qsizetype i = 0; i < taken.size(); ++i)
        _latency.insert(taken[i].link, results[i]);
    // The cached target was picked with the old latencies; it goes before the notification so that
    // readers resolve it anew.
    _target.reset();
    _measuring = false;
    _notify();
}

bool AppController::measured(const Line &line) const
{
    return _latency.contains(line.link);
}

std::optional<int> AppController::latencyOf(const Line &line) const
{
    return _latency.value(line.link);
}

std::optional<int> AppController::bestLatencyOf(const QList<Line> &lines) const
{
    return bestLatency(lines, _latency);
}

QCoro::Task<ConnectOutcome> AppController::connectSavedChoice()
{
    const ConnectOutcome outcome = co_await _connect();
    co_return outcome;
}

} // namespace dorvika
