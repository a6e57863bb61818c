#pragma once

#include <QJsonValue>
#include <QString>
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

} // namespace dorvika
