#pragma once

// What the controller face's files share: optional values as QML takes them (null for none), the
// rows of a country and a city, and operations settled into "" or their message.
#include "model/places.h"

#include <QDateTime>
#include <QVariant>

#include <QCoro/QCoroTask>

#include <optional>

namespace dorvika::face {

QVariant optionalInt(const std::optional<int> &value);
QVariant optionalNumber(const std::optional<qint64> &value);
QVariant optionalTime(const std::optional<QDateTime> &time);

QVariantMap countryRow(const Country &country);
QVariantMap cityRow(const City &city);
// The catalogue's country with this code, or null.
const Country *countryByCode(const QString &code);

// QML gets a value, never an exception: "" when the operation went through, else the message to show.
QCoro::Task<QVariant> settle(QCoro::Task<> task);

} // namespace dorvika::face
