/*
 * Sends one HTTP request and sorts its outcome into an HttpAnswer, or into an empty result when no
 * whole answer came. Signal handlers on the reply run while the coroutine waits: they move a
 * per-stage timer along, collect the body under a size limit and note the first certificate error.
 * They share that state with the code after the wait, which reads it to choose the result. Two
 * helpers stand apart: one words a certificate error for the user, the other decodes bytes
 * strictly as UTF-8.
 */
#include "core/http_exchange.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QStringDecoder>
#include <QTimer>
#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <memory>

using namespace Qt::StringLiterals;

namespace dorvika {

namespace {

// True when the server's answer arrived whole. HTTP-level errors (404, 500, ...) still carry
// an answer; network, proxy and protocol failures, and an abort on time-out, do not.
bool answered(const QNetworkReply &reply)
{
    if (!reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        return false;
    // Qt numbers network and proxy errors below ContentAccessDenied and HTTP errors from there up.
    // A 404 is ContentNotFoundError and passes; a time-out's abort is OperationCanceledError and
    // fails, even if status 200 had already arrived.
    const int error = reply.error();
    return !(error > 0 && error < QNetworkReply::ContentAccessDenied) && error != QNetworkReply::ProtocolFailure;
}

} // namespace

QCoro::Task<std::optional<HttpAnswer>> exchange(HttpExchange x)
{
    auto client = std::make_unique<QNetworkAccessManager>();
    QNetworkRequest request = x.request;
    if (x.authorities) {
        QSslConfiguration tls = request.sslConfiguration();
        tls.setCaCertificates(*x.authorities);
        request.setSslConfiguration(tls);
    }
    // One request per connection over HTTP/1.1, so that every stage is visible.
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         x.followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                           : QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply *reply = x.body ? client->sendCustomRequest(request, x.method, *x.body)
                                  : client->sendCustomRequest(request, x.method);

    // Called during the handshake, before anything of the request is written.
    std::optional<QSslError> untrusted;
    // ignoreSslErrors() works only from inside this slot, so the connection must stay direct. A
    // certificate equal to the pin is accepted whatever errors it has; otherwise the handshake
    // fails.
    QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                     [reply, &untrusted, pin = x.pinnedCertificate](const QList<QSslError> &errors) {
                         if (pin && reply->sslConfiguration().peerCertificate().toDer() == *pin)
                             reply->ignoreSslErrors(errors);
                         else if (!errors.isEmpty())
                             untrusted = errors.first();
                     });

    enum class Stage { Sending, Head, Body };
    Stage stage = Stage::Sending;
    QTimer limit;
    limit.setSingleShot(true);
    // Stages only move forward, so a repeated signal cannot restart the timer. The whole body
    // shares one stageTimeout, however many pieces it comes in.
    const auto enter = [&](Stage next) {
        if (stage < next) {
            stage = next;
            limit.start(x.stageTimeout);
        }
    };
    // The body is taken as it arrives, so that an endless one is refused at the limit.
    QByteArray body;
    bool overLimit = false;
    // The flag must be set before abort(), which can emit finished and resume the coroutine at
    // once.
    const auto refuse = [&] {
        overLimit = true;
        body.clear();
        reply->abort();
    };
    QObject::connect(&limit, &QTimer::timeout, reply, [reply] { reply->abort(); });
    QObject::connect(reply, &QNetworkReply::requestSent, &limit, [&] { enter(Stage::Head); });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &limit, [&] {
        enter(Stage::Body);
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > x.maxBodyBytes)
            refuse();
    });
    QObject::connect(reply, &QIODevice::readyRead, &limit, [&] {
        if (overLimit)
            return;
        // Asks for one byte past the limit at most: with a limit of 1000 and 400 held, it reads up
        // to 601, and a total of 1001 proves the excess.
        body += reply->read(x.maxBodyBytes + 1 - body.size());
        if (body.size() > x.maxBodyBytes)
            refuse();
    });
    // The first stage also covers connecting and the TLS handshake.
    limit.start(x.stageTimeout);

    co_await reply;
    limit.stop();
    // Resumed from inside the reply's finished signal: leave it before the reply is deleted.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));

    std::optional<HttpAnswer> result;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Tested first, because the abort in refuse() leaves an error that would otherwise look like
    // no answer.
    if (overLimit) {
        result = HttpAnswer{status, {}, true};
    } else if (untrusted && reply->error() == QNetworkReply::SslHandshakeFailedError) {
        result = HttpAnswer{.untrusted = untrusted};
    } else if (reply->error() == QNetworkReply::InsecureRedirectError) {
        result = HttpAnswer{.status = status, .insecureRedirect = true};
    } else if (answered(*reply)) {
        body += reply->read(x.maxBodyBytes + 1 - body.size());
        if (body.size() > x.maxBodyBytes)
            result = HttpAnswer{status, {}, true};
        else
            result = HttpAnswer{status, body};
        // A redirect left to the caller still tells where it leads.
        const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        // A relative target such as "/login" takes its scheme from the reply's own address.
        if (status >= 300 && status < 400 && reply->url().resolved(target).scheme() == u"http")
            result->insecureRedirect = true;
        for (const auto &[name, value] : reply->rawHeaderPairs())
            result->headers.insert(name.toLower(), value);
    }
    client.reset(); // closes the connection and deletes the reply
    co_return result;
}

QString notSecureMessage(const QSslError &error)
{
    QString why;
    switch (error.error()) {
    case QSslError::CertificateExpired: why = u"服务器的证书已经过期"_s; break;
    case QSslError::CertificateNotYetValid: why = u"服务器的证书还没有生效"_s; break;
    case QSslError::HostNameMismatch: why = u"服务器的证书不是这个地址的"_s; break;
    case QSslError::CertificateRevoked: why = u"服务器的证书已被吊销"_s; break;
    default: why = u"服务器的证书不可信"_s; break;
    }
    // The two-argument arg() fills both places in one pass, so a "%1" inside the error text stays
    // as it is.
    return u"连接不安全，已停止：%1（%2）"_s.arg(why, error.errorString());
}

std::optional<QString> decodeUtf8(const QByteArray &bytes)
{
    // Stateless makes a character cut off at the end an error instead of being held for a next
    // call. ConvertInitialBom keeps a leading byte order mark in the text.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    // Decoding happens when the result is turned into a QString, so the error can be asked for
    // only after that.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace dorvika
