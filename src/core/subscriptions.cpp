/*
 * Turns a subscription address, or a body already at hand, into lines. fetchSubscription checks
 * the address, runs one HTTP exchange, throws a message for each way it can fail, and passes the
 * body to decodeSubscription, which reduces JSON, base64 or plain text to one list of share links
 * for parseShareLinks. The title, usage and update interval come from the answer's headers, read
 * only once the body has given a line. No state is kept between calls.
 */
#include "core/subscriptions.h"

#include "core/http_exchange.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

using namespace Qt::StringLiterals;

namespace dorvika {

namespace {

// Shared by two refusals: an http address as entered, and an https one whose exchange reports an
// insecure redirect.
const QString kNotHttps = u"订阅地址不是 https 加密地址，已拒绝下载"_s;

// Shadowsocks' JSON form: each server as the ss:// link of the same line.
std::optional<QString> linksOfServerList(const QString &body)
{
    // Broken JSON gives a null document whose object() is empty, so the one isArray test below
    // also covers it.
    const QJsonDocument document = QJsonDocument::fromJson(body.toUtf8());
    const QJsonValue servers = document.object().value(u"servers"_s);
    if (!servers.isArray())
        return std::nullopt;
    QStringList links;
    for (const QJsonValue &each : servers.toArray()) {
        const QJsonObject server = each.toObject();
        const QString host = server.value(u"server"_s).toString();
        const int port = server.value(u"server_port"_s).toInt();
        const QString method = server.value(u"method"_s).toString();
        const QString password = server.value(u"password"_s).toString();
        // toInt gives 0 for a port that is missing or written as a string, so that server is
        // skipped while the rest are still read. An empty password is accepted.
        if (host.isEmpty() || port <= 0 || method.isEmpty())
            continue;
        // The URL-safe alphabet without padding keeps '+', '/' and '=' out of the link: "a:b"
        // becomes "YTpi".
        const QByteArray user = (method + u':' + password).toUtf8().toBase64(QByteArray::Base64UrlEncoding
                                                                             | QByteArray::OmitTrailingEquals);
        // An IPv6 host needs brackets to keep its colons apart from the port's: "2001:db8::1" with
        // 8388 gives "[2001:db8::1]:8388".
        QString link = u"ss://"_s + QString::fromLatin1(user) + u'@'
                       + (host.contains(u':') ? u'[' + host + u']' : host) + u':' + QString::number(port);
        // Plugin and options travel as one encoded value: "obfs-local" with "obfs=http" becomes
        // "obfs-local%3Bobfs%3Dhttp".
        if (const QString plugin = server.value(u"plugin"_s).toString(); !plugin.isEmpty()) {
            const QString options = server.value(u"plugin_opts"_s).toString();
            link += u"/?plugin="_s
                    + QString::fromLatin1(QUrl::toPercentEncoding(options.isEmpty() ? plugin : plugin + u';' + options));
        }
        if (const QString name = server.value(u"remarks"_s).toString(); !name.isEmpty())
            link += u'#' + QString::fromLatin1(QUrl::toPercentEncoding(name));
        links.append(link);
    }
    return links.join(u'\n');
}

std::optional<QString> decodedBase64(const QString &text)
{
    QByteArray base64;
    base64.reserve(text.size() + 3);
    for (const QChar c : text) {
        if (c.isSpace())
            continue;
        // The cast below keeps one byte, so a wider character could pass as a different, valid
        // one.
        if (c.unicode() > 0x7f)
            return std::nullopt;
        base64 += char(c.unicode());
    }
    // Both alphabets become the standard one, then padding is filled up to a multiple of four:
    // "YWI" becomes "YWI=", which decodes to "ab".
    base64.replace('-', '+').replace('_', '/');
    while (base64.size() % 4 != 0)
        base64 += '=';
    // Without the abort flag Qt skips invalid characters and would decode ordinary text to
    // garbage.
    const auto bytes = QByteArray::fromBase64Encoding(base64, QByteArray::Base64Encoding
                                                                  | QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes)
        return std::nullopt;
    return decodeUtf8(*bytes);
}

// "base64:…" titles are how providers send names that a header cannot carry.
QString titleOf(const QByteArray &header)
{
    // A title that fails to decode ends up empty, which makes fetchSubscription use the host
    // instead.
    QString title = QString::fromUtf8(header).trimmed();
    if (title.startsWith(u"base64:"_s, Qt::CaseInsensitive))
        title = decodedBase64(title.sliced(7)).value_or(QString()).trimmed();
    return title;
}

} // namespace

QList<Line> decodeSubscription(const QString &body)
{
    QString text = body.trimmed();
    // JSON is tested first because its strings may contain "://". The base64 alphabet has no ':',
    // so text with "://" cannot be an encoded list.
    if (text.startsWith(u'{')) {
        text = linksOfServerList(text).value_or(QString());
    } else if (!text.contains(u"://"_s)) {
        text = decodedBase64(text).value_or(QString());
    }
    QList<Line> lines;
    for (const Line &line : parseShareLinks(text, 1))
        lines.append(Line{line.name.trimmed(), line.link});
    return lines;
}

// The parameters are taken by value because the coroutine still runs after co_await, when a
// caller's references could be gone.
QCoro::Task<SubscriptionFetch> fetchSubscription(QString address, std::optional<QList<QSslCertificate>> authorities,
                                                 std::chrono::milliseconds timeout)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    // Only https: the address works as a password, and the answer holds the lines' credentials.
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && scheme == u"http"_s)
        throw SubscriptionError(kNotHttps);
    if (!url.isValid() || scheme != u"https"_s || url.host().isEmpty())
        throw SubscriptionError(u"订阅地址不对：要以 https:// 开头"_s);

    HttpExchange x;
    x.method = "GET";
    x.request.setUrl(url);
    x.request.setRawHeader("User-Agent", kSubscriptionUserAgent);
    x.authorities = authorities;
    x.followRedirects = true;
    x.stageTimeout = timeout;
    const auto answer = co_await exchange(std::move(x));

    // This check comes first because the later ones dereference the answer.
    if (!answer)
        throw SubscriptionError(u"连不上订阅服务器，请检查网络后再试"_s);
    if (answer->untrusted)
        throw SubscriptionError(notSecureMessage(*answer->untrusted));
    if (answer->insecureRedirect)
        throw SubscriptionError(kNotHttps);
    if (answer->overLimit)
        throw SubscriptionError(
            u"订阅内容太大（超过 %1 MB），已拒收"_s.arg(settings::maxAnswerBytes / (1024 * 1024)));
    if (answer->status != 200)
        throw SubscriptionError(u"订阅服务器没有给出线路（HTTP %1）"_s.arg(answer->status));
    // A body that is not UTF-8 leaves the lines empty and so ends in the same error as a list
    // without lines.
    const auto text = decodeUtf8(answer->body);
    SubscriptionFetch fetched;
    if (text)
        fetched.lines = decodeSubscription(*text);
    if (fetched.lines.isEmpty())
        throw SubscriptionError(u"订阅里没有能用的线路"_s);

    fetched.title = titleOf(answer->headers.value("profile-title"));
    if (fetched.title.isEmpty())
        fetched.title = url.host();
    fetched.usage = SubscriptionUsage::parse(QString::fromLatin1(answer->headers.value("subscription-userinfo")));
    bool ok = false;
    const int hours = QString::fromLatin1(answer->headers.value("profile-update-interval")).trimmed().toInt(&ok);
    // Accepts 1 to 8760 hours, a year. "0", "12h" or a missing header leaves updateHours unset,
    // and the fetch still succeeds.
    if (ok && hours >= 1 && hours <= 24 * 365)
        fetched.updateHours = hours;
    co_return fetched;
}

} // namespace dorvika
