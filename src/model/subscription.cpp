/*
 * Turns a provider's allowance between its three forms: the header it arrives in, the line a
 * person reads, and the JSON kept with a subscription. Reading is tolerant field by field, so a
 * bad number costs only its own field, and just a missing address makes a stored subscription
 * unreadable. Both readers accept only whole, non-negative numbers.
 */
#include "model/subscription.h"

#include "model/json_text.h"

#include <QDateTime>
#include <QJsonObject>
#include <QStringList>
#include <QTimeZone>

using namespace Qt::StringLiterals;

namespace dorvika {

namespace {

// Bytes in GB (of 2^30) with one decimal, without a trailing ".0": "37.3 GB", "200 GB".
QString gigabytes(qint64 bytes)
{
    const double value = double(bytes) / double(1LL << 30);
    // Rounded to one decimal first, so the ".0" test sees the final digits: 1610612736 bytes give
    // "1.5", 214748364800 give "200.0" and then "200".
    QString text = QString::number(value, 'f', 1);
    if (text.endsWith(u".0"_s))
        text.chop(2);
    return text + u" GB"_s;
}

std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // The range is tested before the cast, since converting a double that qint64 cannot hold is
    // undefined. Up to 9.0e15, below 2^53, a double holds whole numbers exactly; 1.5 fails because
    // it comes back as 1.
    if (number < 0 || number > 9.0e15 || number != double(qint64(number)))
        return std::nullopt;
    return qint64(number);
}

} // namespace

QString SubscriptionUsage::text() const
{
    QStringList parts;
    const qint64 used = upload + download;
    if (total > 0)
        parts.append(u"已用 "_s + gigabytes(used) + u" / "_s + gigabytes(total));
    else if (used > 0)
        parts.append(u"已用 "_s + gigabytes(used));
    // An end of 0 can be stored by parse, but is shown as no end at all.
    if (expire && *expire > 0)
        parts.append(QDateTime::fromSecsSinceEpoch(*expire).toLocalTime().toString(u"yyyy-MM-dd"_s) + u" 到期"_s);
    return parts.join(u" · "_s);
}

std::optional<SubscriptionUsage> SubscriptionUsage::parse(const QString &header)
{
    SubscriptionUsage usage;
    bool any = false;
    for (const QString &part : header.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype equals = part.indexOf(u'=');
        if (equals < 0)
            continue;
        const QString key = part.first(equals).trimmed().toLower();
        bool ok = false;
        const qint64 value = part.sliced(equals + 1).trimmed().toLongLong(&ok);
        // An empty, non-numeric or overflowing value clears ok; the part is skipped and the others
        // still count.
        if (!ok || value < 0)
            continue;
        if (key == u"upload"_s)
            usage.upload = value;
        else if (key == u"download"_s)
            usage.download = value;
        else if (key == u"total"_s)
            usage.total = value;
        else if (key == u"expire"_s)
            usage.expire = value;
        else
            continue;
        // Reached only by a known key with a usable value, so "total=0" yields a usage while
        // "foo=3" alone yields none.
        any = true;
    }
    if (!any)
        return std::nullopt;
    return usage;
}

QString Subscription::toJson() const
{
    QString out;
    // The address is always written first, so every later field can bring its own leading comma.
    out += u"{\"address\":";
    appendJsonString(out, address);
    out += u",\"name\":";
    appendJsonString(out, name);
    if (renamed)
        out += u",\"renamed\":true";
    out += u",\"hours\":"_s + QString::number(updateHours);
    if (updatedAt)
        out += u",\"updated\":"_s + QString::number(*updatedAt);
    if (usage) {
        out += u",\"usage\":{\"upload\":"_s + QString::number(usage->upload);
        out += u",\"download\":"_s + QString::number(usage->download);
        out += u",\"total\":"_s + QString::number(usage->total);
        if (usage->expire)
            out += u",\"expire\":"_s + QString::number(*usage->expire);
        out += u'}';
    }
    out += u'}';
    return out;
}

std::optional<Subscription> Subscription::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue address = object.value(u"address"_s);
    if (!address.isString() || address.toString().isEmpty())
        return std::nullopt;
    Subscription subscription;
    subscription.address = address.toString();
    subscription.name = object.value(u"name"_s).toString();
    if (subscription.name.isEmpty())
        subscription.name = subscription.address;
    // Only a JSON true counts; a missing field, 1 or "true" reads as false.
    subscription.renamed = object.value(u"renamed"_s) == QJsonValue(true);
    // Hours outside one hour to one year (8760) leave the default interval in place.
    if (const auto hours = wholeNumber(object.value(u"hours"_s)); hours && *hours >= 1 && *hours <= 24 * 365)
        subscription.updateHours = int(*hours);
    subscription.updatedAt = wholeNumber(object.value(u"updated"_s));
    if (const QJsonValue usage = object.value(u"usage"_s); usage.isObject()) {
        const QJsonObject fields = usage.toObject();
        SubscriptionUsage read;
        // A missing or bad count becomes 0, so even an empty usage object reads back as a usage,
        // not as none.
        read.upload = wholeNumber(fields.value(u"upload"_s)).value_or(0);
        read.download = wholeNumber(fields.value(u"download"_s)).value_or(0);
        read.total = wholeNumber(fields.value(u"total"_s)).value_or(0);
        read.expire = wholeNumber(fields.value(u"expire"_s));
        subscription.usage = read;
    }
    return subscription;
}

} // namespace dorvika
