#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <exception>
#include <optional>

namespace dorvika {

// Who is signed in to the account panel. The record holds the token in the clear; the saved book
// stores it protected.
struct Account
{
    QString email; // as typed at sign-in, trimmed
    QString auth;  // the sign-in token exactly as the panel issued it

    bool operator==(const Account &) const = default;

    // An account only when both "email" and "auth" are non-empty texts.
    static std::optional<Account> fromJson(const QJsonValue &value);
};

// What the panel says about an account.
struct Membership
{
    QString planName;
    std::optional<QDateTime> expiresAt; // local time; none when there is no end date or it is unknown
    bool expiryUnknown = false;         // the panel's end is no date we can show (negative, past 9999)
    // Upload plus download in this period, and the allowance; none when unknown (negative, or beyond
    // 64 bits).
    std::optional<qint64> usedBytes = 0;
    std::optional<qint64> totalBytes = 0;
    QString subscribeUrl;

    bool operator==(const Membership &) const = default;

    // Numbers are cut to whole numbers; anything that is not a JSON number counts as 0. Values out of
    // range are unknown, never shown as if they were real.
    static Membership fromPanel(const QJsonObject &data);

    // Whole days left (rounded down), 0 once past the end; none without an end date.
    std::optional<qint64> daysLeftAt(const QDateTime &now) const;
    // True when the end is not after now; false without an end date.
    bool expiredAt(const QDateTime &now) const;
};

// A failed panel operation, with the message to show the user unchanged.
class AccountError : public std::exception
{
public:
    static inline const QString unreachableMessage = QStringLiteral("连不上服务器，请检查网络后再试");
    static inline const QString serverTroubleMessage = QStringLiteral("服务器开小差了，请稍后再试");
    static inline const QString loginExpiredMessage = QStringLiteral("登录已过期，请重新登录");
    static inline const QString tooFrequentMessage = QStringLiteral("操作太频繁，请稍后再试");

    explicit AccountError(QString message, bool loginExpired = false);

    // The request did not complete: no connection, TLS failure, time-out, broken or non-UTF-8 answer.
    static AccountError unreachable();
    // The panel answered, but not usefully.
    static AccountError serverTrouble();
    // The panel no longer accepts the token; the account is to be signed out.
    static AccountError loginExpiredError();
    static AccountError tooFrequent();

    const QString &message() const { return _message; }
    bool loginExpired() const { return _loginExpired; }
    const char *what() const noexcept override { return _what.constData(); }

private:
    QString _message;
    bool _loginExpired;
    QByteArray _what;
};

} // namespace dorvika
