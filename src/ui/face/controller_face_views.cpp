// The views with arguments and the cameras: walks over the catalogue and the controller's views,
// computed at each call.
#include "ui/face/controller_face.h"

#include "core/share_link.h"

#include "ui/face/controller_face_values.h"

using namespace Qt::StringLiterals;

namespace dorvika {

using namespace face;

QVariantList ControllerFace::citiesIn(const QString &countryCode) const
{
    QVariantList result;
    // An unknown country code gives an empty list, not null, so QML can iterate over the result
    // without a check.
    if (const Country *country = countryByCode(countryCode)) {
        for (const City *city : _controller->citiesIn(*country))
            result.append(cityRow(*city));
    }
    return result;
}

QVariantList ControllerFace::catalogueCities() const
{
    QVariantList result;
    for (const City &city : Places::cities())
        result.append(cityRow(city));
    return result;
}

QVariant ControllerFace::countryOf(const QString &code) const
{
    const Country *country = countryByCode(code);
    // A QVariant holding nullptr reaches QML as null, whereas an invalid QVariant would arrive as
    // undefined.
    return country ? QVariant(countryRow(*country)) : QVariant::fromValue(nullptr);
}

QVariant ControllerFace::lineFacts(const QString &link) const
{
    // A link that cannot be summarized gives null, so QML has to test the result before it reads a
    // field.
    const std::optional<LinkSummary> summary = summarizeLink(link);
    if (!summary)
        return QVariant::fromValue(nullptr);
    return QVariantMap{{u"protocol"_s, summary->protocol}, {u"transport"_s, summary->transport},
                       {u"security"_s, summary->security}, {u"host"_s, summary->host}, {u"port"_s, summary->port}};
}

QString ControllerFace::recognisedCityName(const QString &lineName) const
{
    const City *city = Places::match(lineName);
    return city ? city->name : QString();
}

MapCamera homeCameraFor(const City *liveCity, const City *focusCity)
{
    // The live city wins over the focused one; with neither, the default camera is used.
    const City *city = liveCity ? liveCity : focusCity;
    if (!city)
        return MapCamera{};
    const double span = liveCity ? 40 : 48;
    // Aims south of the city by 12% of the span, so the city sits above the centre. A live city at
    // latitude 35 is aimed at 35 - 4.8 = 30.2; a merely focused one, with span 48, at 35 - 5.76 =
    // 29.24.
    return MapCamera::focus(city->lat - 0.12 * span, city->lng, span);
}

MapCamera fullMapCameraFor(const City *city)
{
    if (!city)
        return MapCamera{};
    // The same southward shift as a fixed 8 degrees for the wider span: latitude 35 is aimed at
    // 27.
    return MapCamera::focus(city->lat - 8, city->lng, 70);
}

} // namespace dorvika
