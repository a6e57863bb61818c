/*
 * Converts degrees to pixels for a view of a given size and works out the cameras that zooming,
 * panning and gliding lead to. All of it rests on two scales, pxPerLon and pxPerLat, and each
 * operation returns a new camera instead of changing its own.
 */
#include "map/map_camera.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dorvika {

MapCamera MapCamera::focus(double lat, double lng, double span)
{
    return MapCamera{wrapLng(lng), lat, span};
}

double MapCamera::wrapLng(double lng)
{
    return lng < -25 ? lng + 360 : lng;
}

double MapCamera::pxPerLon(QSizeF size) const
{
    return size.width() / span;
}

double MapCamera::pxPerLat(QSizeF size) const
{
    // Clamped so the vertical stretch stays bounded near the poles.
    const double phi = std::clamp(lat, -60.0, 70.0) * std::numbers::pi / 180;
    // At latitude 60 the cosine is 0.5, so a degree of latitude is drawn twice as tall as one of
    // longitude.
    return pxPerLon(size) / std::cos(phi);
}

QPointF MapCamera::project(QSizeF size, double pointLat, double pointLng) const
{
    // Centre 170, point -170: the point wraps to 190, d is 560 mod 360 = 200, and it lands 20
    // degrees right of the centre. The second fmod lifts a negative remainder into range.
    const double d = std::fmod(std::fmod(wrapLng(pointLng) - lng + 540, 360) + 360, 360);
    return {size.width() / 2 + (d - 180) * pxPerLon(size), size.height() / 2 - (pointLat - lat) * pxPerLat(size)};
}

MapCamera MapCamera::zoomed(QPointF focal, QSizeF size, double factor) const
{
    const MapCamera scaled{lng, lat, std::clamp(span / factor, minSpan, maxSpan)};
    const double ox = focal.x() - size.width() / 2;
    const double oy = focal.y() - size.height() / 2;
    return MapCamera{lng + ox / pxPerLon(size) - ox / scaled.pxPerLon(size),
                     lat - oy / pxPerLat(size) + oy / scaled.pxPerLat(size), scaled.span};
}

MapCamera MapCamera::panned(QPointF delta, QSizeF size) const
{
    return MapCamera{lng - delta.x() / pxPerLon(size), std::clamp(lat + delta.y() / pxPerLat(size), -55.0, 75.0), span};
}

MapCamera MapCamera::lerp(const MapCamera &a, const MapCamera &b, double t)
{
    return MapCamera{a.lng + (b.lng - a.lng) * t, a.lat + (b.lat - a.lat) * t, a.span + (b.span - a.span) * t};
}

} // namespace dorvika
