#pragma once

#include "test_certificates.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QSslSocket>
#include <QTcpServer>
#include <QUrl>

class QSslSocket;

namespace dorvika::test {

// A request as the server received it.
struct RecordedRequest
{
    QByteArray method;
    QByteArray target; // path and query
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The value of a header (names compared without case); none when absent.
    std::optional<QByteArray> header(const QByteArray &name) const;
};

// What the server answers, and where it may stall instead.
struct CannedReply
{
    enum class Stall {
        None,
        Handshake, // accept the TCP connection, never start TLS
        Head,      // read the request, never answer
        Body,      // send the head and part of the body, never the rest
    };

    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    Stall stall = Stall::None;
    // Instead of `body`: this many bytes, written only as fast as the client takes them. Without a
    // stated length the body runs until the connection closes.
    qint64 streamed = 0;
    bool streamWithoutLength = false;
};

// An HTTPS/1.1 server on 127.0.0.1 with a chosen certificate. Answers every request with the canned
// reply and keeps the connection open (keep-alive), so the tests see when the client closes it.
class HttpsTestServer : public QTcpServer
{
    Q_OBJECT
public:
    explicit HttpsTestServer(CertifiedKey identity, QObject *parent = nullptr);

    QUrl url(const QString &pathAndQuery = QString()) const;
    void setReply(CannedReply reply) { _reply = std::move(reply); }
    // The answer for one path and query; other targets get the reply above.
    void setReplyFor(const QByteArray &target, CannedReply reply) { _replies.insert(target, std::move(reply)); }

    // Answers wait until release(): a test can act while a request is on its way.
    void hold() { _holding = true; }
    void release();

    const QList<RecordedRequest> &requests() const { return _requests; }
    int connectionsAccepted() const { return _accepted; }
    int openConnections() const { return _open; }
    // Connections the server has not yet seen end whose client has nevertheless already closed
    // them: asked of the kernel directly, without running the event loop.
    int connectionsClosedByClient() const;
    qint64 bytesDecrypted() const { return _decrypted; } // application data received over TLS
    qint64 bytesStreamed() const { return _streamed; }   // of streamed bodies, handed to TLS

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void serve(QSslSocket *socket, QByteArray *buffer);

    CertifiedKey _identity;
    CannedReply _reply;
    QHash<QByteArray, CannedReply> _replies;
    QList<RecordedRequest> _requests;
    bool _holding = false;
    QList<QPair<QPointer<QSslSocket>, QByteArray>> _held;
    int _accepted = 0;
    int _open = 0;
    qint64 _decrypted = 0;
    qint64 _streamed = 0;
    void stream(QSslSocket *socket, qint64 bytes);
};

} // namespace dorvika::test
