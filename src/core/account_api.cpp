/*
 * Signs members in to the account panel over HTTPS and fetches their membership and lines. A token
 * from sign-in or registration opens the membership, whose subscription address in turn yields the
 * lines. The panel's JSON calls pass through _call, which judges status and message, and then
 * _send, which carries the request; the subscription download uses _send directly because its body
 * is not a panel answer. Each layer throws for what it can judge: transport in _send, refusals in
 * _call, the shape of the data in the callers.
 */
#include "core/account_api.h"

#include "core/http_exchange.h"
#include "core/subscriptions.h"

#include <dorvika/settings.h>

#include <QJsonDocument>

using namespace Qt::StringLiterals;

namespace dorvika {
namespace {

// Passwords, tokens and the member's lines travel only over TLS.
const QString kPanelNotHttps = u"账户服务的地址不是 https 加密地址，为保护密码已拒绝连接"_s;
// Serves both an address that is plain http from the start and an insecure redirect during the
// download.
const QString kSubscriptionNotHttps = u"订阅地址不是 https 加密地址，已拒绝下载"_s;

} // namespace

PanelApi PanelApi::fromSettings()
{
    QString url = qEnvironmentVariable("DORVIKA_PANEL_URL");
    // An unset variable and one set to nothing both read as empty, so either selects the build's
    // address.
    if (url.isEmpty())
        url = QString::fromUtf8(settings::panelUrl);
    PanelApi api{url};
    // A private panel (a test or try-out run) brings its own authority; then only that one is trusted.
    const QString authorityFile = qEnvironmentVariable("DORVIKA_PANEL_CA");
    // FixedString takes the path literally, so characters such as * or [ are no wildcards. The
    // result is assigned even when it is empty: an empty list trusts no authority, while no list
    // would mean the system's.
    if (!authorityFile.isEmpty())
        api.authorities = QSslCertificate::fromPath(authorityFile, QSsl::Pem, QSslCertificate::PatternSyntax::FixedString);
    return api;
}

QCoro::Task<QString> PanelApi::signIn(QString email, QString password) const
{
    const QJsonObject body{{u"email"_s, email}, {u"password"_s, password}};
    // The call is handed over as a task, and _authKey awaits it and checks the token, so sign-in
    // and registration share one check.
    const QString token = co_await _authKey(_call(QByteArray("POST"), u"/api/v1/passport/auth/login"_s, std::nullopt, body));
    co_return token;
}

QCoro::Task<QString> PanelApi::registerAccount(QString email, QString password) const
{
    const QJsonObject body{{u"email"_s, email}, {u"password"_s, password}};
    const QString token = co_await _authKey(_call(QByteArray("POST"), u"/api/v1/passport/auth/register"_s, std::nullopt, body));
    co_return token;
}

QCoro::Task<Membership> PanelApi::membership(QString token) const
{
    const auto data = co_await _call(QByteArray("GET"), u"/api/v1/user/getSubscribe"_s, token);
    // Covers an answer without "data" as well as one whose "data" is null, a list or a plain
    // value.
    if (!data || !data->isObject())
        throw AccountError::serverTrouble();
    co_return Membership::fromPanel(data->toObject());
}

QCoro::Task<QList<Line>> PanelApi::lines(Membership membership) const
{
    // Strict mode makes a malformed address invalid where the tolerant default would try to repair
    // it.
    const QUrl url(membership.subscribeUrl, QUrl::StrictMode);
    // Only the web schemes: the address comes from outside, and the client would also read local files.
    const QString scheme = url.scheme().toLower();
    // The address works as the member's password, and the answer holds the lines' credentials.
    if (url.isValid() && scheme == u"http"_s)
        throw AccountError(kSubscriptionNotHttps);
    // Plain http has already left with its own message, so this catches malformed addresses and
    // other schemes such as file.
    if (!url.isValid() || scheme != u"https"_s)
        throw AccountError::serverTrouble();
    // The address identifies the member by itself: no token is sent with it.
    QHash<QByteArray, QByteArray> headers;
    headers.insert("User-Agent", kSubscriptionUserAgent);
    const std::pair<int, QString> answer = co_await _send(QByteArray("GET"), url, headers, std::nullopt, true);
    if (answer.first != 200)
        throw AccountError::serverTrouble();
    QList<Line> lines = decodeSubscription(answer.second);
    for (Line &line : lines)
        line.feed = true;
    co_return lines;
}

// The order of the checks decides the message: an expired sign-in first, then success, then too
// many requests, then server trouble, and last the panel's own words. Status 200 with
// "status":"fail" and a message shows that message; status 500 with the same body is server
// trouble.
QCoro::Task<std::optional<QJsonValue>> PanelApi::_call(QByteArray method, QString path, std::optional<QString> auth,
                                                       std::optional<QJsonObject> body) const
{
    // Passwords and tokens travel only over TLS.
    const QUrl url(baseUrl + path);
    // Stands before _send, so nothing is sent when the scheme is wrong.
    if (url.scheme().toLower() != u"https"_s)
        throw AccountError(kPanelNotHttps);
    QHash<QByteArray, QByteArray> headers;
    if (auth)
        headers.insert("Authorization", auth->toUtf8()); // exactly as issued, no scheme word
    const std::pair<int, QString> sent = co_await _send(method, url, headers, body);
    const auto &[status, text] = sent;

    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    const QJsonObject answer = document.object(); // empty unless the answer is a JSON object
    const QJsonValue messageValue = answer.value(u"message"_s);
    const QString message = messageValue.isString() ? messageValue.toString() : QString();

    // Only with a token: a 401 to a sign-in attempt goes on to the checks below and can show the
    // panel's message.
    if (auth && (status == 401 || status == 403))
        throw AccountError::loginExpiredError();
    // A missing "status" differs from "fail" and so counts as success.
    if (status == 200 && document.isObject() && answer.value(u"status"_s) != QJsonValue(u"fail"_s)) {
        if (!answer.contains(u"data"_s))
            co_return std::nullopt;
        co_return answer.value(u"data"_s);
    }
    if (status == 429)
        throw AccountError::tooFrequent();
    // A body that is not a JSON object leaves the message empty and ends here too.
    if (message.isEmpty() || status >= 500)
        throw AccountError::serverTrouble();
    throw AccountError(message);
}

// The parameters are values because the coroutine can outlive the caller's own variables while it
// waits.
QCoro::Task<std::pair<int, QString>> PanelApi::_send(QByteArray method, QUrl url, QHash<QByteArray, QByteArray> headers,
                                                     std::optional<QJsonObject> body, bool followRedirects) const
{
    HttpExchange x;
    x.method = method;
    x.request.setUrl(url);
    x.request.setRawHeader("accept", "application/json");
    // Set after accept, so a caller's header of the same name replaces it.
    for (auto it = headers.cbegin(); it != headers.cend(); ++it)
        x.request.setRawHeader(it.key(), it.value());
    if (body) {
        x.request.setRawHeader("content-type", "application/json; charset=utf-8");
        x.body = QJsonDocument(*body).toJson(QJsonDocument::Compact);
    }
    x.authorities = authorities;
    x.stageTimeout = timeout;
    x.followRedirects = followRedirects;

    const auto answer = co_await exchange(std::move(x));
    if (!answer)
        throw AccountError::unreachable();
    if (answer->untrusted)
        throw AccountError(notSecureMessage(*answer->untrusted));
    // Only the subscription's download follows redirects; the panel's calls never do.
    if (answer->insecureRedirect)
        throw AccountError(followRedirects ? kSubscriptionNotHttps : kPanelNotHttps);
    // The division is in whole units: a limit of 5242880 bytes is shown as 5.
    if (answer->overLimit)
        throw AccountError(u"服务器的回答太大（超过 %1 MB），已拒收"_s.arg(settings::maxAnswerBytes / (1024 * 1024)));
    auto text = decodeUtf8(answer->body);
    if (!text)
        throw AccountError::unreachable();
    co_return std::pair{answer->status, std::move(*text)};
}

QCoro::Task<QString> PanelApi::_authKey(QCoro::Task<std::optional<QJsonValue>> call)
{
    const auto data = co_await call;
    // Missing data, a non-object and a missing "auth_data" all give a value that is no string, so
    // the one test below refuses them together with an empty token.
    const QJsonValue token = data && data->isObject() ? data->toObject().value(u"auth_data"_s) : QJsonValue();
    if (!token.isString() || token.toString().isEmpty())
        throw AccountError::serverTrouble();
    co_return token.toString();
}

} // namespace dorvika
