// The connect flow and measuring the lines, as QML asks for them.
#include "ui/face/controller_face.h"

#include "ui/face/controller_face_values.h"

#include <QCoro/QCoroQml>

#include <exception>

using namespace Qt::StringLiterals;

namespace dorvika {

using namespace face;

namespace {

// A connect request: "" when it started (or the tunnel was resumed or ended), else the message to show
// (the controller's: it knows why the core cannot be started).
QCoro::Task<QVariant> settleConnect(const AppController *controller, QCoro::Task<std::optional<ConnectOutcome>> task)
{
    // QML is handed a value in either case, so anything the awaited task throws has to be turned
    // into text here.
    try {
        const std::optional<ConnectOutcome> outcome = co_await task;
        // A task that finishes without an outcome, as toggle's type allows, gives an empty string.
        // The coroutine keeps only the raw controller pointer across the co_await, so the
        // controller has to outlive the task.
        co_return outcome ? controller->outcomeMessage(*outcome) : QString();
    } catch (const std::exception &error) {
        co_return failureMessage(error);
    }
}

// Widens the result type so that choose and toggle can share settleConnect. An exception passes
// through the co_await to the handler there.
QCoro::Task<std::optional<ConnectOutcome>> someOutcome(QCoro::Task<ConnectOutcome> task)
{
    const ConnectOutcome outcome = co_await task;
    co_return outcome;
}

QCoro::Task<QVariant> trafficValue(QCoro::Task<std::optional<Traffic>> task)
{
    try {
        const std::optional<Traffic> traffic = co_await task;
        if (traffic)
            co_return QVariantMap{{u"rx"_s, traffic->rx}, {u"tx"_s, traffic->tx}};
    } catch (const std::exception &error) {
        qWarning() << error.what();
    }
    // Reached both when there is no traffic to report and when the task threw; QML sees null for
    // either, and only the throw leaves a line in the log.
    co_return QVariant::fromValue(nullptr);
}

} // namespace

QCoro::QmlTask ControllerFace::chooseAsync(const QString &choice)
{
    return settleConnect(_controller.get(), someOutcome(_controller->choose(decodeChoice(choice))));
}

QCoro::QmlTask ControllerFace::toggleAsync()
{
    return settleConnect(_controller.get(), _controller->toggle());
}

QCoro::QmlTask ControllerFace::disconnectAsync()
{
    return settle(_controller->disconnect());
}

QCoro::QmlTask ControllerFace::pauseAsync(int minutes)
{
    return settle(_controller->pause(minutes));
}

QCoro::QmlTask ControllerFace::measureAsync()
{
    return settle(_controller->measure());
}

QCoro::QmlTask ControllerFace::trafficAsync()
{
    return trafficValue(_controller->vpn().traffic());
}

bool ControllerFace::measured(const QString &link) const
{
    return _controller->latency().contains(link);
}

QVariant ControllerFace::latencyOf(const QString &link) const
{
    // A link without an entry gives value()'s default instead of an error; measured is what tells
    // whether an entry exists.
    return optionalInt(_controller->latency().value(link));
}

QVariant ControllerFace::bestLatencyOf(const QStringList &links) const
{
    QList<Line> lines;
    // The link fills both fields of throwaway lines, so nothing is looked up in the book and the
    // controller's own rule picks the best.
    for (const QString &link : links)
        lines.append(Line{link, link});
    return optionalInt(_controller->bestLatencyOf(lines));
}

} // namespace dorvika
