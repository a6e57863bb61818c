#include "core/latency.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QCoroSignal>

namespace dorvika {

QCoro::Task<std::optional<int>> handshakeMs(Line line, std::chrono::milliseconds timeout)
{
    const auto host = line.host();
    const auto port = line.port();
    if (!host || !port || *port < 0 || *port > 65535)
        co_return std::nullopt;

    QTcpSocket socket;
    socket.setProxy(QNetworkProxy::NoProxy); // measure the server, not a proxy
    QElapsedTimer clock;
    clock.start();
    const QDeadlineTimer deadline(timeout);
    socket.connectToHost(*host, quint16(*port));
    // Look-up and connecting pass through several states; failure ends in the unconnected state.
    // The wait is judged by the deadline, not by the wait's own timer, which may fire a little early.
    while (socket.state() != QAbstractSocket::ConnectedState && socket.state() != QAbstractSocket::UnconnectedState) {
        const auto left = std::chrono::milliseconds(deadline.remainingTime());
        if (left <= std::chrono::milliseconds(0))
            break;
        co_await qCoro(&socket, &QAbstractSocket::stateChanged, left);
    }
    if (socket.state() != QAbstractSocket::ConnectedState)
        co_return std::nullopt;
    const qint64 elapsed = clock.elapsed();
    socket.abort();
    co_return int(elapsed);
}

QCoro::Task<QList<std::optional<int>>> handshakesMs(QList<Line> lines, std::chrono::milliseconds timeout)
{
    std::vector<QCoro::Task<std::optional<int>>> probes;
    probes.reserve(size_t(lines.size()));
    for (const Line &line : lines)
        probes.push_back(handshakeMs(line, timeout)); // all running at once
    QList<std::optional<int>> results;
    results.reserve(lines.size());
    for (auto &probe : probes) {
        const std::optional<int> ms = co_await probe;
        results.append(ms);
    }
    co_return results;
}

} // namespace dorvika
