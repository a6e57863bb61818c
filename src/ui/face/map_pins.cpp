#include "ui/face/map_pins.h"

#include <QSet>

namespace dorvika {

QList<MapPin> mapPinsFor(const LineBook &book, const TunnelState &state, const std::optional<Line> &activeLine,
                         const std::optional<Line> &target)
{
    const City *live = state.status == TunnelStatus::connected && activeLine ? activeLine->city() : nullptr;
    const City *targetCity = activeLine ? activeLine->city() : target ? target->city() : nullptr;

    QList<MapPin> pins;
    QSet<QString> seen;
    for (const Line &line : book.lines) {
        const City *city = line.city();
        if (!city || seen.contains(city->id))
            continue;
        seen.insert(city->id);
        PinKind kind = PinKind::normal;
        if (live && city->id == live->id)
            kind = PinKind::live;
        else if (!live && targetCity && city->id == targetCity->id)
            kind = PinKind::chosen;
        pins.append(MapPin{city->id, city->lat, city->lng, kind});
    }
    return pins;
}

} // namespace dorvika
