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

} // namespace dorvika
