#pragma once

#include "core/vpn.h"
#include "map/world_map.h"
#include "model/lines.h"

#include <QList>
#include <optional>

namespace dorvika {

// The map's pins: one per catalogue city holding a line, in the order the book first names them
// (`lineCities`: the lines' cities in book order; repeats and nullptr are skipped). While connected through a line
// with a city, that city is live; otherwise the city of the line in use, else of the line a connect
// would use, is chosen.
QList<MapPin> mapPinsFor(const QList<const City *> &lineCities, const TunnelState &state,
                         const std::optional<Line> &activeLine, const std::optional<Line> &target);

} // namespace dorvika
