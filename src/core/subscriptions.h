#pragma once

#include "model/lines.h"
#include "model/subscription.h"

#include <QList>
#include <QSslCertificate>
#include <QString>
#include <QCoroTask>
#include <chrono>
#include <exception>
#include <optional>

namespace dorvika {

// How the program introduces itself to a subscription's server: providers answer a known client
// with the common base64 list.
inline constexpr char kSubscriptionUserAgent[] = "v2rayNG/1.10.0 Brassvane/1.0";

// A subscription that could not be added or updated, with the message to show.
class SubscriptionError : public std::exception
{
public:
    explicit SubscriptionError(QString message) : _message(std::move(message)) {}
    const QString &message() const { return _message; }
    const char *what() const noexcept override { return "subscription"; }

private:
    QString _message;
};

// What a subscription's address gave.
struct SubscriptionFetch
{
    QList<Line> lines;
    QString title;                          // the provider's "profile-title", else the address's host
    std::optional<SubscriptionUsage> usage; // "subscription-userinfo"
    std::optional<int> updateHours;         // "profile-update-interval"
};

// The lines of a subscription body: a list of share links, as it is or base64-encoded (standard or
// URL-safe alphabet, padding optional, white space anywhere), or Shadowsocks' JSON form
// ({"servers": [...]}). Anything else gives no lines.
QList<Line> decodeSubscription(const QString &body);

// Downloads an https subscription (redirects only to https, the body bounded) and reads it. Throws
// SubscriptionError with the reason; a subscription without a usable line is one too. `authorities`:
// the certificate authorities to trust, none for the system's.
QCoro::Task<SubscriptionFetch> fetchSubscription(QString address,
                                                std::optional<QList<QSslCertificate>> authorities = std::nullopt,
                                                std::chrono::milliseconds timeout = std::chrono::seconds(12));

} // namespace dorvika
