/*
 * Accepts loopback connections, runs the server side of TLS on them and answers the HTTP requests
 * that arrive with prepared replies. Decrypted bytes collect in a buffer per connection, from
 * which serve() cuts whole requests, records them and picks the reply by exact target, falling
 * back to the default one. An answer is written at once, kept until release(), or generated by
 * stream() at the client's pace. Socket signals drive all of this, so the event loop must run for
 * anything to be served.
 */
#include "https_test_server.h"

#include <QSslConfiguration>
#include <QSslSocket>
#include <memory>
#include <poll.h>

namespace dorvika::test {

std::optional<QByteArray> RecordedRequest::header(const QByteArray &name) const
{
    for (const auto &[key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return std::nullopt;
}

HttpsTestServer::HttpsTestServer(CertifiedKey identity, QObject *parent)
    : QTcpServer(parent)
    , _identity(std::move(identity))
{
    if (!listen(QHostAddress::LocalHost, 0))
        qFatal("the test server cannot listen: %s", qPrintable(errorString()));
}

QUrl HttpsTestServer::url(const QString &pathAndQuery) const
{
    return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(serverPort()).arg(pathAndQuery));
}

int HttpsTestServer::connectionsClosedByClient() const
{
    int closed = 0;
    for (const QSslSocket *socket : findChildren<QSslSocket *>()) {
        // A socket that has disconnected stays a child until its deferred deletion runs, and is no
        // longer counted.
        if (socket->state() != QAbstractSocket::ConnectedState)
            continue;
        // POLLRDHUP reports that the peer has shut down its sending side, even with unread data
        // still queued; the zero time-out makes the call return at once.
        pollfd check{int(socket->socketDescriptor()), POLLRDHUP, 0};
        if (::poll(&check, 1, 0) == 1 && (check.revents & (POLLRDHUP | POLLHUP)))
            ++closed;
    }
    return closed;
}

void HttpsTestServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    ++_accepted;
    ++_open;
    // Shared with the readyRead handler, so part of a request survives until the rest of it
    // arrives.
    auto buffer = std::make_shared<QByteArray>();
    connect(socket, &QSslSocket::disconnected, this, [this, socket] {
        --_open;
        // Deferred, because the socket is still emitting this signal.
        socket->deleteLater();
    });
    connect(socket, &QSslSocket::readyRead, this, [this, socket, buffer] {
        const QByteArray data = socket->readAll();
        _decrypted += data.size();
        buffer->append(data);
        serve(socket, buffer.get());
    });
    // A client that refuses the certificate just drops the connection.
    connect(socket, &QSslSocket::sslErrors, socket, [socket](const QList<QSslError> &) { socket->ignoreSslErrors(); });
    // Only the default reply can stall the handshake: no target is known yet.
    if (_reply.stall == CannedReply::Stall::Handshake)
        return;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(_identity.certificate);
    tls.setPrivateKey(_identity.key);
    tls.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket->setSslConfiguration(tls);
    socket->startServerEncryption();
}

void HttpsTestServer::serve(QSslSocket *socket, QByteArray *buffer)
{
    // One read may bring several requests or a fraction of one; whatever is incomplete stays in
    // the buffer for the next call.
    for (;;) {
        const qsizetype headEnd = buffer->indexOf("\r\n\r\n");
        if (headEnd < 0)
            return;
        const QList<QByteArray> lines = buffer->left(headEnd).split('\n');
        RecordedRequest request;
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.target = requestLine.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const qsizetype colon = lines[i].indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = lines[i].left(colon).trimmed();
            const QByteArray value = lines[i].mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("content-length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        // The 4 is the blank-line separator: a head of 100 bytes with a content length of 20 needs
        // 124. Until then nothing is removed, and the head is parsed again on the next call.
        if (buffer->size() < headEnd + 4 + length)
            return;
        request.body = buffer->mid(headEnd + 4, length);
        buffer->remove(0, headEnd + 4 + length);
        _requests.append(request);

        // Asks contains() first, since operator[] would insert an empty reply for an unknown
        // target.
        const CannedReply &reply = _replies.contains(request.target) ? _replies[request.target] : _reply;
        if (reply.stall == CannedReply::Stall::Head)
            continue;
        QByteArray answer = "HTTP/1.1 " + QByteArray::number(reply.status) + " Canned\r\n";
        for (const auto &[name, value] : reply.headers)
            answer += name + ": " + value + "\r\n";
        if (reply.streamed > 0) {
            if (!reply.streamWithoutLength)
                answer += "Content-Length: " + QByteArray::number(reply.streamed) + "\r\n";
            socket->write(answer + "Connection: close\r\n\r\n");
            stream(socket, reply.streamed);
            // Streamed replies ignore hold(), and the loop ends because this connection closes
            // after the body.
            return;
        }
        if (reply.stall == CannedReply::Stall::Body) {
            // Promise more than is ever sent.
            answer += "Content-Length: " + QByteArray::number(reply.body.size() + 100) + "\r\n\r\n" + reply.body;
        } else {
            answer += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n" + reply.body;
        }
        if (_holding)
            _held.append({QPointer<QSslSocket>(socket), answer});
        else
            socket->write(answer);
    }
}

void HttpsTestServer::stream(QSslSocket *socket, qint64 bytes)
{
    auto left = std::make_shared<qint64>(bytes);
    const auto feed = [this, socket, left] {
        static const QByteArray chunk(64 * 1024, 'x');
        // Tops up while less than 256 KiB is pending, so memory stays bounded however large the
        // body; encryptedBytesWritten calls this again as data drains.
        while (*left > 0 && socket->state() == QAbstractSocket::ConnectedState
               && socket->encryptedBytesToWrite() + socket->bytesToWrite() < 4 * chunk.size()) {
            const qint64 size = std::min<qint64>(*left, chunk.size());
            socket->write(chunk.first(size));
            *left -= size;
            _streamed += size;
        }
        // Closes only after the pending data is written, which also marks the end of a body
        // without a stated length.
        if (*left == 0)
            socket->disconnectFromHost();
    };
    connect(socket, &QSslSocket::encryptedBytesWritten, socket, feed);
    feed();
}

void HttpsTestServer::release()
{
    _holding = false;
    for (const auto &[socket, answer] : std::as_const(_held)) {
        // The pointer is null if the client left and the socket was deleted while its answer
        // waited.
        if (socket)
            socket->write(answer);
    }
    _held.clear();
}

} // namespace dorvika::test
