/*
 * Downloads a list of lines from a configured address and turns it into Line objects. A FeedConfig
 * comes from one text of three parts; fetchFeed sends its key in a header, accepts the server by
 * its pinned certificate, and passes the decoded body to parseFeed. Failures of any step come back
 * as none, without a reason, so a caller can keep the lines it has.
 */
#include "core/line_feed.h"

#include "core/http_exchange.h"
#include "model/names.h"

#include <dorvika/settings.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslConfiguration>

using namespace Qt::StringLiterals;

namespace dorvika {

bool FeedConfig::enabled() const
{
    return url.startsWith(u"https://"_s) && !key.isEmpty() && !cert.isEmpty();
}

std::optional<FeedConfig> FeedConfig::parse(const QString &text)
{
    const QStringList parts = text.trimmed().split(u'|');
    // Exactly two separators are allowed: "a|b|c|d" gives four parts and is refused, so no part
    // can contain "|".
    if (parts.size() != 3)
        return std::nullopt;
    FeedConfig config{parts[0], parts[1], parts[2]};
    if (!config.enabled())
        return std::nullopt;
    return config;
}

// The environment variable comes before the built-in setting, and an empty one counts as unset. A
// malformed one gives none; the built-in setting is not tried after it.
std::optional<FeedConfig> FeedConfig::fromSettings()
{
    QString text = qEnvironmentVariable("DORVIKA_FEED");
    if (text.isEmpty())
        text = QString::fromUtf8(settings::feed);
    return parse(text);
}

QCoro::Task<std::optional<QList<Line>>> fetchFeed(FeedConfig config, std::chrono::milliseconds timeout)
{
    if (!config.enabled())
        co_return std::nullopt;
    // Strict decoding: a stray character fails the whole value instead of being skipped, which
    // would give a different pin.
    const auto pinned = QByteArray::fromBase64Encoding(config.cert.toLatin1(), QByteArray::Base64Encoding
                                                                                    | QByteArray::AbortOnBase64DecodingErrors);
    if (!pinned || pinned.decoded.isEmpty())
        co_return std::nullopt;

    HttpExchange x;
    x.method = "GET";
    x.request.setUrl(QUrl(config.url));
    x.request.setRawHeader("X-DV-Key", config.key.toUtf8());
    // No authority at all: every certificate fails verification and is judged by the pin alone.
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setCaCertificates({});
    x.request.setSslConfiguration(tls);
    x.pinnedCertificate = pinned.decoded;
    // The limit applies to each stage of the exchange, so with 5 s the whole request can take up
    // to about 15 s.
    x.stageTimeout = timeout;

    const auto answer = co_await exchange(std::move(x));
    // Redirects are not followed by default, so a 302 ends here as none and the key is not sent
    // on.
    if (!answer || answer->status != 200 || answer->overLimit)
        co_return std::nullopt;
    const auto text = decodeUtf8(answer->body);
    if (!text)
        co_return std::nullopt;
    auto lines = parseFeed(*text);
    if (!lines || lines->isEmpty())
        co_return std::nullopt; // an empty feed never wipes the lines the caller has
    co_return lines;
}

// A fault in the document as a whole gives none, while a bad entry is just skipped; the list can
// therefore be empty.
std::optional<QList<Line>> parseFeed(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonValue entries = document.object().value(u"lines"_s);
    if (!entries.isArray())
        return std::nullopt;

    QList<Line> lines;
    for (const QJsonValue &entry : entries.toArray()) {
        if (!entry.isObject())
            continue;
        const QJsonObject object = entry.toObject();
        const QJsonValue link = object.value(u"link"_s);
        if (!link.isString())
            continue;
        // Counts the lines accepted so far, not the entries: if the second of three entries is
        // skipped, the third gets number 2.
        const QString fallback = u"线路 "_s + QString::number(lines.size() + 1);
        const auto line = Line::fromShareLink(link.toString(), fallback);
        if (!line)
            continue;
        const QJsonValue name = object.value(u"name"_s);
        // A missing name or one that is not a string reads as empty, and then the name from the
        // link is used.
        const QString named = cleanName(name.toString());
        lines.append(Line{named.isEmpty() ? line->name : named, line->link, std::nullopt, true});
    }
    return lines;
}

} // namespace dorvika
