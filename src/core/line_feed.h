#pragma once

#include "model/lines.h"

#include <QList>
#include <QString>
#include <QCoroTask>
#include <chrono>
#include <optional>

namespace dorvika {

// Where the line feed is and how to reach it. Only an enabled configuration is ever used.
struct FeedConfig
{
    QString url;  // the feed's address
    QString key;  // sent as "X-DV-Key"
    QString cert; // the server's certificate: DER in standard base64

    bool operator==(const FeedConfig &) const = default;

    // An https address, a key and a certificate.
    bool enabled() const;

    // "url|key|cert", the parts taken as they are; none unless that makes an enabled configuration.
    static std::optional<FeedConfig> parse(const QString &text);
    // The build's feed, or DORVIKA_FEED when that is set; none when neither gives an enabled one.
    static std::optional<FeedConfig> fromSettings();
};

// Downloads the feed. Only the pinned certificate is accepted, whatever authorities vouch for
// others, and the key is sent only over a connection to it. Every failure, and a feed without
// usable lines, gives none: the caller then keeps the lines it has. `timeout` limits each stage.
QCoro::Task<std::optional<QList<Line>>> fetchFeed(FeedConfig config,
                                                  std::chrono::milliseconds timeout = std::chrono::seconds(8));

// The feed lines of a feed answer {"lines": [{"link": ..., "name": ...}, ...]}; none when the text
// is not such an object. Elements without a usable share link are skipped.
std::optional<QList<Line>> parseFeed(const QString &text);

} // namespace dorvika
