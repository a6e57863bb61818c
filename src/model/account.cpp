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

// A JSON number cut to a whole number (towards zero); anything else is 0. Numbers beyond the
// range of qint64 saturate instead of overflowing.
qint64 wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    constexpr qint64 none = std::numeric_limits<qint64>::min();
    if (const qint64 exact = value.toInteger(none); exact != none)
        return exact; // integers keep all their digits
    const double cut = std::trunc(value.toDouble());
    if (cut >= 0x1p63)
        return std::numeric_limits<qint64>::max();
    if (cut < -0x1p63)
        return std::numeric_limits<qint64>::min();
    return qint64(cut);
}

qint64 saturatingSum(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (qAddOverflow(a, b, &sum))
        return a > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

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
    const QJsonValue expiredAt = data.value(u"expired_at"_s);
    if (const qint64 seconds = wholeNumber(expiredAt); seconds >= 1) {
        const QDateTime end = QDateTime::fromSecsSinceEpoch(seconds, Qt::LocalTime);
        if (end.isValid())
            membership.expiresAt = end;
    }
    membership.usedBytes = saturatingSum(wholeNumber(data.value(u"u"_s)), wholeNumber(data.value(u"d"_s)));
    membership.totalBytes = wholeNumber(data.value(u"transfer_enable"_s));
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
