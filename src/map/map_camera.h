#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QPointF>
#include <QSizeF>
#include <QtQmlIntegration/qqmlintegration.h>
#include <optional>

namespace dorvika {

// Which part of the world the map shows: an equirectangular view centred on (lat, lng), span
// degrees of longitude wide. Horizontally the world wraps: a point is drawn at the copy of its
// longitude nearest the centre. A default camera is the app's default view (150 E, 28 N, 120).
struct MapCamera
{
    Q_GADGET
    QML_VALUE_TYPE(mapCamera)
    Q_PROPERTY(double lng MEMBER lng)
    Q_PROPERTY(double lat MEMBER lat)
    Q_PROPERTY(double span MEMBER span)

public:
    double lng = 150; // degrees east, never normalised (panning may take it anywhere)
    double lat = 28;
    double span = 120; // degrees of longitude across the view

    static constexpr double minSpan = 6;
    static constexpr double maxSpan = 220;

    bool operator==(const MapCamera &) const = default;

    static MapCamera focus(double lat, double lng, double span);
    // The map's longitudes start at 25 W: anything further west moves a world to the east.
    static double wrapLng(double lng);

    double pxPerLon(QSizeF size) const;
    double pxPerLat(QSizeF size) const;
    // Pixels from the view's top-left corner.
    QPointF project(QSizeF size, double pointLat, double pointLng) const;

    // Zoomed by factor (> 1 zooms in) keeping the point under focal still.
    MapCamera zoomed(QPointF focal, QSizeF size, double factor) const;
    // Moved with a drag of delta pixels: the content follows the pointer.
    MapCamera panned(QPointF delta, QSizeF size) const;

    static MapCamera lerp(const MapCamera &a, const MapCamera &b, double t);
};

inline size_t qHash(const MapCamera &camera, size_t seed = 0)
{
    return qHashMulti(seed, camera.lng, camera.lat, camera.span);
}

// The glide between two cameras: at fraction t the camera between begin (or end, when there is
// no begin) and end.
struct CameraTween
{
    std::optional<MapCamera> begin;
    MapCamera end;

    MapCamera at(double t) const { return MapCamera::lerp(begin.value_or(end), end, t); }
};

} // namespace dorvika

template<>
struct std::hash<dorvika::MapCamera>
{
    size_t operator()(const dorvika::MapCamera &camera) const noexcept { return dorvika::qHash(camera); }
};
