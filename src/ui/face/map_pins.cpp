/*
 * Makes the map's pins in one pass over the line cities, after settling which city is to stand
 * out.
 */
#include "ui/face/map_pins.h"

#include <QSet>

namespace dorvika {

QList<MapPin> mapPinsFor(const QList<const City *> &lineCities, const TunnelState &state,
                         const std::optional<Line> &activeLine, const std::optional<Line> &target)
{
    const City *live = state.status == TunnelStatus::connected && activeLine ? activeLine->city() : nullptr;
    // An active line decides alone: if it has no city, target is not consulted and no pin is
    // chosen.
    const City *targetCity = activeLine ? activeLine->city() : target ? target->city() : nullptr;

    QList<MapPin> pins;
    QSet<const City *> seen;
    for (const City *city : lineCities) {
        if (!city || seen.contains(city))
            continue;
        seen.insert(city);
        PinKind kind = PinKind::normal;
        // Repeats are dropped by pointer, but the highlight is matched by id.
        if (live && city->id == live->id)
            kind = PinKind::live;
        else if (!live && targetCity && city->id == targetCity->id)
            kind = PinKind::chosen;
        pins.append(MapPin{city->id, city->lat, city->lng, kind});
    }
    return pins;
}

} // namespace dorvika
