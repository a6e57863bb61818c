#pragma once

#include <QJsonValue>
#include <QString>
#include <optional>

namespace dorvika {

// What a subscription's provider says of its allowance (the "subscription-userinfo" header).
struct SubscriptionUsage
{
    qint64 upload = 0;
    qint64 download = 0;
    qint64 total = 0;                // 0: no limit given
    std::optional<qint64> expire;    // seconds since 1970 (UTC); none: no end given

    bool operator==(const SubscriptionUsage &) const = default;

    // "已用 37.3 GB / 200 GB · 2027-01-14 到期"; the parts the provider did not give are left out.
    QString text() const;

    // "upload=1; download=2; total=3; expire=4" (keys in any order and case, spaces allowed); none
    // when no key is a known one with a whole number.
    static std::optional<SubscriptionUsage> parse(const QString &header);
};

// Lines the user brings by an address, fetched again from time to time; its lines name it by address.
struct Subscription
{
    QString address;                 // the https address as added (trimmed): the identity
    QString name;                    // the provider's title, the address's host, or what the user chose
    bool renamed = false;            // the user chose the name: an update keeps it
    int updateHours = 12;            // how often it is fetched again
    std::optional<qint64> updatedAt; // seconds since 1970 of the last successful update
    std::optional<SubscriptionUsage> usage;

    bool operator==(const Subscription &) const = default;

    QString toJson() const; // its compact object in lines.json
    static std::optional<Subscription> fromJson(const QJsonValue &value);
};

} // namespace dorvika
