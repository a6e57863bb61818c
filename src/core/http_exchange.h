#pragma once

#include <QByteArray>
#include <QHash>
#include <QNetworkRequest>
#include <QList>
#include <QSslCertificate>
#include <QSslError>
#include <QString>
#include <QCoroTask>
#include <dorvika/settings.h>
#include <chrono>
#include <optional>

namespace dorvika {

// One HTTP request on a client of its own.
struct HttpExchange
{
    QByteArray method;           // "GET", "POST", ...
    QNetworkRequest request;     // address, headers and TLS configuration
    std::optional<QByteArray> body;
    // DER of the one server certificate to accept when ordinary verification fails; with none,
    // a failed verification fails the request.
    std::optional<QByteArray> pinnedCertificate;
    // The certificate authorities to trust instead of the system's (a private panel's, a test's).
    std::optional<QList<QSslCertificate>> authorities;
    // Follow redirects that keep the same or safer scheme; otherwise a redirect is just its status,
    // so that headers such as a token never travel to an address the caller did not choose.
    bool followRedirects = false;
    std::chrono::milliseconds stageTimeout{12000};
    // A longer body is refused: the request is aborted and the answer is overLimit.
    qint64 maxBodyBytes = settings::maxAnswerBytes;
};

struct HttpAnswer
{
    int status = 0;
    QByteArray body;
    bool overLimit = false; // the body was longer than allowed; then it is empty
    // Refused for its security, with no body: the server's certificate failed verification (the
    // first reason), or a redirect led from https to http (followed or not).
    std::optional<QSslError> untrusted;
    bool insecureRedirect = false;
    // The answer's headers by lower-case name (the last of repeated ones).
    QHash<QByteArray, QByteArray> headers;
};

// What the user is told about a certificate that failed verification: the connection is not secure,
// why in Chinese, and the system's own words.
QString notSecureMessage(const QSslError &error);

// Sends the request and reads the whole answer. Each stage has its own limit: until the request is
// sent (connecting and the TLS handshake), until the response head, until the end of the body.
// None when the request did not complete (connection failure, a stage over its limit, a broken
// answer); any HTTP status is an answer, and so is a refusal for security (see HttpAnswer). A body over the limit ends the request at once. The client is closed before this completes.
QCoro::Task<std::optional<HttpAnswer>> exchange(HttpExchange exchange);

// Strict UTF-8: none for any malformed or truncated sequence.
std::optional<QString> decodeUtf8(const QByteArray &bytes);

} // namespace dorvika
