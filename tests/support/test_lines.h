#pragma once

#include "model/lines.h"

#include <QStringList>
#include <optional>

namespace dorvika::test {

// A line named `name` whose link is made from the name; placed by hand in `cityId` when given.
inline Line lineNamed(const QString &name, std::optional<QString> cityId = std::nullopt)
{
    return Line{name, QStringLiteral("vless://u@") + QString(name).toLower().replace(u' ', u'-') + QStringLiteral(":443"),
                std::move(cityId), false};
}

// A line with this link and a plain name.
inline Line lineWithLink(const QString &link)
{
    return Line{QStringLiteral("线路"), link, std::nullopt, false};
}

inline QStringList names(const QList<Line> &lines)
{
    QStringList result;
    for (const Line &line : lines)
        result.append(line.name);
    return result;
}

} // namespace dorvika::test
