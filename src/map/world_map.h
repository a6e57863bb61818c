#pragma once

#include "map/map_camera.h"

#include <QColor>
#include <QList>
#include <QPainter>
#include <QQuickItem>
#include <QQuickPaintedItem>
#include <QString>
#include <QTransform>
#include <QVariantAnimation>

namespace dorvika {

// A city on the map.
struct MapPin
{
    Q_GADGET
    QML_VALUE_TYPE(mapPin)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(double lat MEMBER lat)
    Q_PROPERTY(double lng MEMBER lng)
    Q_PROPERTY(Kind kind MEMBER kind)

public:
    // Also the drawing order: live pins lie over chosen ones, chosen over normal.
    enum class Kind { normal, chosen, live };
    Q_ENUM(Kind)

    QString id; // catalogue city id, e.g. "hk-hong-kong"
    double lat = 0;
    double lng = 0; // any range: the projection wraps it
    Kind kind = Kind::normal;

    bool operator==(const MapPin &) const = default;
};

using PinKind = MapPin::Kind;

// "PinKind.live"
QString toString(PinKind kind);

inline size_t qHash(const MapPin &pin, size_t seed = 0)
{
    return qHashMulti(seed, pin.id, pin.lat, pin.lng, int(pin.kind));
}

struct MapColors
{
    QColor water;
    QColor landColor;
    QColor border;
    QColor provinceBorder;
    QColor pin;
    QColor accent;
    QColor liveColor;
    QColor ring;

    bool operator==(const MapColors &) const = default;

    // accent: the theme's primary colour.
    static MapColors light(const QColor &accent);
    static MapColors dark(const QColor &accent);
};

// Water, land, lakes and borders for one camera.
struct LandPainter
{
    // Internal borders only below this span.
    static constexpr double provincesBelowSpan = 90;

    // From the map plane of the land shapes (x = longitude, y = -latitude) to the view: the
    // camera's projection without its longitude wrap.
    static QTransform transform(const MapCamera &camera, QSizeF size);
    static void paint(QPainter &painter, QSizeF size, const MapCamera &camera, const MapColors &colors);
};

// The pins for one camera and one pulse value (0 … 1).
struct PinPainter
{
    // Pins further than this outside the view are not drawn.
    static constexpr double margin = 30;

    static void paint(QPainter &painter, QSizeF size, const MapCamera &camera, const QList<MapPin> &pins,
                      const MapColors &colors, double pulse);
};

class LandLayer;
class PinLayer;

// The map view: water, land and borders under the pins of the cities. It never owns its camera:
// an interactive map (one whose cameraMoved signal is connected, in QML: an onCameraMoved handler)
// reports each new camera from a drag or pinch and shows only what it is given back; a still map
// glides to each new camera. A tap on an interactive map near a pin emits pick with its id.
class WorldMap : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(dorvika::MapCamera camera READ camera WRITE setCamera NOTIFY cameraChanged)
    Q_PROPERTY(QList<dorvika::MapPin> pins READ pins WRITE setPins NOTIFY pinsChanged)
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)
    // The theme's primary colour; by default the light or dark theme's own.
    Q_PROPERTY(QColor accent READ accent WRITE setAccent RESET resetAccent NOTIFY accentChanged)

public:
    static constexpr double pickRadius = 28;
    static constexpr int pulseMs = 1800;
    static constexpr int glideMs = 900;

    explicit WorldMap(QQuickItem *parent = nullptr);
    ~WorldMap() override;

    MapCamera camera() const { return _camera; }
    void setCamera(const MapCamera &camera);
    QList<MapPin> pins() const { return _pinList; }
    void setPins(const QList<MapPin> &pins);
    bool dark() const { return _dark; }
    void setDark(bool dark);
    QColor accent() const;
    void setAccent(const QColor &accent);
    void resetAccent();

    MapColors colors() const;
    // The camera drawn now: the property itself, or on a still map the glide's current camera.
    MapCamera shownCamera() const;

    bool _interactive() const;
    // Picks the nearest pin strictly within pickRadius of pos, the earlier one on a tie.
    void _tap(QPointF pos);
    // Runs the pulse exactly while a live pin is shown and animations are on. Called on every
    // change of the map; call it too when the system's animation setting changes.
    Q_INVOKABLE void _syncPulse();

    // For tests and benchmarks.
    bool pulseRunning() const;
    double pulseValue() const;
    int landPaints() const;
    int pinPaints() const;

signals:
    void cameraChanged();
    void pinsChanged();
    void darkChanged();
    void accentChanged();
    void cameraMoved(dorvika::MapCamera camera);
    void pick(const QString &id);

protected:
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseUngrabEvent() override;
    void touchEvent(QTouchEvent *event) override;
    void touchUngrabEvent() override;

private:
    void _refresh();
    void _startGesture();
    void _updateGesture(QPointF delta, QPointF focal, double totalScale);
    void _endGesture();

    MapCamera _camera;
    QList<MapPin> _pinList;
    bool _dark = false;
    QColor _accent;

    LandLayer *_landLayer;
    PinLayer *_pinLayer;

    QVariantAnimation _pulse;
    QVariantAnimation _glide;
    CameraTween _tween;
    MapCamera _shown;

    bool _gesture = false;
    double _lastScale = 1;
    // Pointer tracking that turns presses, moves and releases into gesture steps and taps.
    QPointF _pressPos;
    QPointF _lastFocal;
    int _touchPoints = 0;
    bool _touchWasMulti = false;
    double _anchorSpread = 0;
    double _scaleBase = 1;
    double _totalScale = 1;
};

} // namespace dorvika
