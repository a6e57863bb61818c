#include "model/account.h"

#include <QJsonObject>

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

} // namespace dorvika
