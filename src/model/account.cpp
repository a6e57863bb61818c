#include "model/account.h"

#include <QtNumeric>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace dorvika {

std::optional<Account> Account::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    const QJsonValue email = object.value(u"email"_s);
    const QJsonValue auth = object.value(u"auth"_s);
    if (!email.isString() || !auth.isString() || email.toString().isEmpty() || auth.toString().isEmpty())
        return std::nullopt;
    return Account{email.toString(), auth.toString()};
}

// ---- Membership ----

namespace {

// A JSON number cut to a whole number (towards zero); anything else is 0. None for a number beyond
// the range of qint64.
std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    constexpr qint64 none = std::numeric_limits<qint64>::min();
    if (const qint64 exact = value.toInteger(none); exact != none)
        return exact; // integers keep all their digits
    const double cut = std::trunc(value.toDouble());
    if (cut >= 0x1p63 || cut < -0x1p63)
        return std::nullopt;
    return qint64(cut);
}

// A number of bytes: none for a negative one or one beyond 64 bits.
std::optional<qint64> byteCount(const QJsonValue &value)
{
    const std::optional<qint64> count = wholeNumber(value);
    if (!count || *count < 0)
        return std::nullopt;
    return count;
}

// Past the last second of the year 9999 in any time zone.
constexpr qint64 kBeyondYear9999 = 253402300800 + 24 * 3600;

} // namespace

Membership Membership::fromPanel(const QJsonObject &data)
{
    Membership membership;
    const QJsonValue plan = data.value(u"plan"_s);
    if (plan.isObject()) {
        const QJsonValue name = plan.toObject().value(u"name"_s);
        if (name.isString())
            membership.planName = name.toString();
    }
    // 0 (or no number) is no end date; below it or past the year 9999 the end is unknown.
    const std::optional<qint64> seconds = wholeNumber(data.value(u"expired_at"_s));
    if (!seconds || *seconds < 0 || *seconds >= kBeyondYear9999) {
        membership.expiryUnknown = true;
    } else if (*seconds >= 1) {
        const QDateTime end = QDateTime::fromSecsSinceEpoch(*seconds, Qt::LocalTime);
        if (end.isValid() && end.date().year() <= 9999)
            membership.expiresAt = end;
        else
            membership.expiryUnknown = true;
    }
    const std::optional<qint64> up = byteCount(data.value(u"u"_s));
    const std::optional<qint64> down = byteCount(data.value(u"d"_s));
    qint64 used = 0;
    if (up && down && !qAddOverflow(*up, *down, &used))
        membership.usedBytes = used;
    else
        membership.usedBytes = std::nullopt;
    membership.totalBytes = byteCount(data.value(u"transfer_enable"_s));
    const QJsonValue subscribeUrl = data.value(u"subscribe_url"_s);
    if (subscribeUrl.isString())
        membership.subscribeUrl = subscribeUrl.toString();
    return membership;
}

std::optional<qint64> Membership::daysLeftAt(const QDateTime &now) const
{
    if (!expiresAt)
        return std::nullopt;
    const qint64 left = now.msecsTo(*expiresAt);
    if (left <= 0)
        return 0;
    return left / (qint64(24) * 60 * 60 * 1000);
}

bool Membership::expiredAt(const QDateTime &now) const
{
    return expiresAt && *expiresAt <= now;
}

// ---- AccountError ----

AccountError::AccountError(QString message, bool loginExpired)
    : _message(std::move(message))
    , _loginExpired(loginExpired)
    , _what(_message.toUtf8())
{
}

AccountError AccountError::unreachable()
{
    return AccountError(unreachableMessage);
}

AccountError AccountError::serverTrouble()
{
    return AccountError(serverTroubleMessage);
}

AccountError AccountError::loginExpiredError()
{
    return AccountError(loginExpiredMessage, true);
}

AccountError AccountError::tooFrequent()
{
    return AccountError(tooFrequentMessage);
}

} // namespace dorvika
