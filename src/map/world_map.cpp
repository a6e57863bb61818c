/*
 * Draws the map with its pins and turns mouse and touch input into camera moves and pin picks.
 * WorldMap holds the state and hands it through _refresh to two child layers, one for land and one
 * for pins, so a pulsing pin does not repaint the land. With a listener on cameraMoved the map is
 * interactive: gestures only propose cameras, and the view moves when the owner answers with
 * setCamera. Without one, presses and touches are ignored and setCamera may glide to its target.
 */
#include "map/world_map.h"

#include "map/land_shapes.h"
#include "platform/animations.h"
#include "platform/startup_marks.h"

#include <QGuiApplication>
#include <QMetaEnum>
#include <QStyleHints>
#include <algorithm>
#include <cmath>

namespace dorvika {

QString toString(PinKind kind)
{
    return QStringLiteral("PinKind.") + QLatin1StringView(QMetaEnum::fromType<PinKind>().valueToKey(int(kind)));
}

MapColors MapColors::light(const QColor &accent)
{
    return MapColors{QColor(0xD9E5FA), QColor(0xFFFFFF), QColor(0xB7C7E6), QColor(0xE5ECF9),
                     QColor(0x8A92A1), accent,           QColor(0x1FA463), QColor(0xFFFFFF)};
}

MapColors MapColors::dark(const QColor &accent)
{
    return MapColors{QColor(0x111827), QColor(0x1D2433), QColor(0x364262), QColor(0x242C3E),
                     QColor(0x7F8796), accent,           QColor(0x1FA463), QColor(0x1D2433)};
}

QTransform LandPainter::transform(const MapCamera &camera, QSizeF size)
{
    const double sx = camera.pxPerLon(size);
    const double sy = camera.pxPerLat(size);
    // The plus before camera.lat is right because the shapes store y as minus latitude; the result
    // agrees with the vertical placing in MapCamera::project, which keeps pins on their land.
    return QTransform(sx, 0, 0, sy, size.width() / 2 - camera.lng * sx, size.height() / 2 + camera.lat * sy);
}

void LandPainter::paint(QPainter &painter, QSizeF size, const MapCamera &camera, const MapColors &colors)
{
    const QRectF rect(QPointF(), size);
    painter.fillRect(rect, colors.water);
    const Shapes &shapes = Shapes::instance();
    const QTransform t = transform(camera, size);

    painter.save();
    painter.setClipRect(rect);
    painter.setRenderHint(QPainter::Antialiasing);
    // The paths are mapped here instead of setting the transform on the painter, so the pens below
    // keep their width in pixels at every zoom.
    painter.fillPath(t.map(shapes.land), colors.landColor);
    painter.fillPath(t.map(shapes.lakes), colors.water);
    painter.setBrush(Qt::NoBrush);
    if (camera.span < provincesBelowSpan) {
        painter.setPen(QPen(colors.provinceBorder, 0.8));
        painter.drawPath(t.map(shapes.provinces));
    }
    painter.setPen(QPen(colors.border, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(t.map(shapes.borders));
    painter.restore();
}

void PinPainter::paint(QPainter &painter, QSizeF size, const MapCamera &camera, const QList<MapPin> &pins,
                       const MapColors &colors, double pulse)
{
    QList<MapPin> ordered = pins;
    // Pins whose kind has a higher enum value are painted later and so lie on top. The stable sort
    // keeps list order within a kind, so overlapping pins do not swap places.
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const MapPin &a, const MapPin &b) { return a.kind < b.kind; });

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const auto dot = [&](QPointF at, double radius, QColor color, double opacity = 1) {
        color.setAlphaF(float(opacity));
        painter.setBrush(color);
        painter.drawEllipse(at, radius, radius);
    };
    for (const MapPin &pin : std::as_const(ordered)) {
        const QPointF p = camera.project(size, pin.lat, pin.lng);
        // The test is on the pin's centre; the margin keeps pins just outside the view whose
        // circles still reach into it.
        if (p.x() < -margin || p.x() > size.width() + margin || p.y() < -margin || p.y() > size.height() + margin)
            continue;
        switch (pin.kind) {
        case PinKind::normal:
            dot(p, 5.5, colors.ring);
            dot(p, 4, colors.pin);
            break;
        case PinKind::chosen:
            dot(p, 18, colors.accent, 0.16);
            dot(p, 8, colors.ring);
            dot(p, 6, colors.accent);
            break;
        case PinKind::live:
            dot(p, 20, colors.liveColor, 0.18);
            // The ring grows and fades together: at pulse 0.5 its radius is 23 and its opacity
            // 0.175. A pulse of 0 means no ring.
            if (pulse > 0)
                dot(p, 9 + 28 * pulse, colors.liveColor, (1 - pulse) * 0.35);
            dot(p, 9, colors.ring);
            dot(p, 7, colors.liveColor);
            break;
        }
    }
    painter.restore();
}

// The land under the pins, in a texture of its own: repainted only when what it shows changes.
class LandLayer : public QQuickPaintedItem
{
public:
    explicit LandLayer(QQuickItem *parent) : QQuickPaintedItem(parent)
    {
        // Holds because LandPainter::paint first fills the whole rectangle with water; a paint
        // that left gaps would break it.
        setOpaquePainting(true);
        setAntialiasing(true);
    }

    void show(const MapCamera &camera, const MapColors &colors)
    {
        if (camera == _camera && colors == _colors)
            return;
        _camera = camera;
        _colors = colors;
        update();
    }

    void paint(QPainter *painter) override
    {
        if (paints == 0)
            platform::startupMark("map");
        ++paints;
        LandPainter::paint(*painter, size(), _camera, _colors);
        if (paints == 1)
            platform::startupMark("map painted");
    }

    int paints = 0;

private:
    MapCamera _camera;
    MapColors _colors;
};

// The pins and the pulse in a texture of their own. Every pulse step repaints this layer, which is
// why it is kept apart from the costlier land.
class PinLayer : public QQuickPaintedItem
{
public:
    explicit PinLayer(QQuickItem *parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

    void show(const MapCamera &camera, const QList<MapPin> &pins, const MapColors &colors)
    {
        if (camera == _camera && pins == _pins && colors == _colors)
            return;
        _camera = camera;
        _pins = pins;
        _colors = colors;
        update();
    }

    void setPulse(double pulse)
    {
        _pulseValue = pulse;
        update();
    }
    double pulse() const { return _pulseValue; }

    void paint(QPainter *painter) override
    {
        ++paints;
        PinPainter::paint(*painter, size(), _camera, _pins, _colors, _pulseValue);
    }

    int paints = 0;

private:
    MapCamera _camera;
    QList<MapPin> _pins;
    MapColors _colors;
    double _pulseValue = 0;
};

WorldMap::WorldMap(QQuickItem *parent)
    : QQuickItem(parent)
    , _landLayer(new LandLayer(this))
    , _pinLayer(new PinLayer(this))
{
    setAcceptedMouseButtons(Qt::LeftButton);
    setAcceptTouchEvents(true);

    _pulse.setStartValue(0.0);
    _pulse.setEndValue(1.0);
    _pulse.setDuration(pulseMs);
    _pulse.setLoopCount(-1);
    connect(&_pulse, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        // A value that comes while the animation is not running is dropped, so it cannot bring
        // back a ring that _syncPulse has cleared.
        if (_pulse.state() == QAbstractAnimation::Running)
            _pinLayer->setPulse(value.toDouble());
    });

    _glide.setStartValue(0.0);
    _glide.setEndValue(1.0);
    _glide.setDuration(glideMs);
    _glide.setEasingCurve(QEasingCurve::InOutCubic);
    connect(&_glide, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        if (_glide.state() != QAbstractAnimation::Running)
            return;
        _shown = _tween.at(value.toDouble());
        _refresh();
    });
    connect(&_glide, &QAbstractAnimation::finished, this, [this] {
        // Lands exactly on the target, whatever the last step's value was.
        _shown = _tween.end;
        _refresh();
    });
    _refresh();
}

WorldMap::~WorldMap() = default;

void WorldMap::setCamera(const MapCamera &camera)
{
    if (camera == _camera)
        return;
    _camera = camera;
    // The first camera shows at once; later ones glide unless the user turned animations off.
    const bool glide = isComponentComplete() && window() && !_interactive() && !platform::animationsDisabled();
    // Stopped before _tween is replaced, so the old run's progress is not applied to the new pair
    // of cameras.
    _glide.stop();
    if (glide) {
        // Starts from what is on screen, not from the previous target, so a change in the middle
        // of a glide goes on without a jump.
        _tween = CameraTween{_shown, camera};
        _glide.start();
    } else {
        _shown = camera;
    }
    _refresh();
    emit cameraChanged();
    _syncPulse();
}

void WorldMap::setPins(const QList<MapPin> &pins)
{
    if (pins == _pinList)
        return;
    _pinList = pins;
    _refresh();
    emit pinsChanged();
    _syncPulse();
}

void WorldMap::setDark(bool dark)
{
    if (dark == _dark)
        return;
    _dark = dark;
    _refresh();
    emit darkChanged();
    // Without an accent of its own the map uses a default that differs between light and dark, so
    // the accent has changed as well.
    if (!_accent.isValid())
        emit accentChanged();
}

QColor WorldMap::accent() const
{
    if (_accent.isValid())
        return _accent;
    return _dark ? QColor(0x8DA4FF) : QColor(0x3E63F5);
}

void WorldMap::setAccent(const QColor &accent)
{
    if (accent == _accent)
        return;
    _accent = accent;
    _refresh();
    emit accentChanged();
}

void WorldMap::resetAccent()
{
    // An invalid colour stands for "not set" and makes accent() return the default again.
    setAccent(QColor());
}

MapColors WorldMap::colors() const
{
    return _dark ? MapColors::dark(accent()) : MapColors::light(accent());
}

MapCamera WorldMap::shownCamera() const
{
    // An interactive map must follow the finger at once, so it skips the glide and shows the
    // camera it was given.
    return _interactive() ? _camera : _shown;
}

bool WorldMap::_interactive() const
{
    // No separate switch exists: connecting a handler to cameraMoved is what makes the map take
    // input.
    return isSignalConnected(QMetaMethod::fromSignal(&WorldMap::cameraMoved));
}

void WorldMap::_refresh()
{
    const MapCamera camera = shownCamera();
    const MapColors mapColors = colors();
    _landLayer->show(camera, mapColors);
    _pinLayer->show(camera, _pinList, mapColors);
}

// Brings the pulse in line with the pins, the window and the animation setting. It may be called
// after any change: a running pulse is left alone, not started over.
void WorldMap::_syncPulse()
{
    const bool live = std::any_of(_pinList.cbegin(), _pinList.cend(),
                                  [](const MapPin &pin) { return pin.kind == PinKind::live; });
    if (live && window() && !platform::animationsDisabled()) {
        if (_pulse.state() != QAbstractAnimation::Running)
            _pulse.start();
    } else if (_pulse.state() == QAbstractAnimation::Running) {
        _pulse.stop();
        // Set by hand, because the valueChanged handler ignores a stopped animation and the last
        // ring would stay on screen.
        _pinLayer->setPulse(0);
    }
}

bool WorldMap::pulseRunning() const
{
    return _pulse.state() == QAbstractAnimation::Running;
}

double WorldMap::pulseValue() const
{
    return _pinLayer->pulse();
}

int WorldMap::landPaints() const
{
    return _landLayer->paints;
}

int WorldMap::pinPaints() const
{
    return _pinLayer->paints;
}

void WorldMap::_tap(QPointF pos)
{
    if (!isSignalConnected(QMetaMethod::fromSignal(&WorldMap::pick)))
        return;
    // Pins at pickRadius or beyond do not count. The nearest one wins, and of two equally near the
    // earlier in the list, since the comparison is strict.
    double best = pickRadius;
    const MapPin *picked = nullptr;
    for (const MapPin &pin : std::as_const(_pinList)) {
        const QPointF p = _camera.project(size(), pin.lat, pin.lng);
        const double distance = std::hypot(p.x() - pos.x(), p.y() - pos.y());
        if (distance < best) {
            best = distance;
            picked = &pin;
        }
    }
    if (picked)
        emit pick(picked->id);
}

void WorldMap::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size()) {
        _landLayer->setSize(newGeometry.size());
        _pinLayer->setSize(newGeometry.size());
    }
}

void WorldMap::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // The pulse runs only inside a window, so entering or leaving one starts or stops it.
    if (change == ItemSceneChange)
        _syncPulse();
}

void WorldMap::_startGesture()
{
    _gesture = true;
    _lastScale = 1;
    // Keeps an enclosing item that filters its children's input, such as a Flickable, from taking
    // over the drag.
    setKeepMouseGrab(true);
    setKeepTouchGrab(true);
}

void WorldMap::_updateGesture(QPointF delta, QPointF focal, double totalScale)
{
    if (!_gesture)
        return;
    // Each step builds on _camera, so the owner has to pass the emitted camera back through
    // setCamera; a step it does not answer is lost, not added to the next.
    MapCamera next = _camera.panned(delta, size());
    if (totalScale != _lastScale) {
        // totalScale counts from the start of the gesture, while zoomed wants the step alone:
        // going from 1.5 to 1.8 zooms by 1.2.
        next = next.zoomed(focal, size(), totalScale / _lastScale);
        _lastScale = totalScale;
    }
    emit cameraMoved(next);
}

void WorldMap::_endGesture()
{
    _gesture = false;
    setKeepMouseGrab(false);
    setKeepTouchGrab(false);
}

namespace {

bool beyondTap(QPointF from, QPointF to)
{
    return (to - from).manhattanLength() >= QGuiApplication::styleHints()->startDragDistance();
}

} // namespace

void WorldMap::mousePressEvent(QMouseEvent *event)
{
    if (!_interactive()) {
        event->ignore(); // a still map lets input through to what lies under it
        return;
    }
    _pressPos = _lastFocal = event->position();
    event->accept();
}

void WorldMap::mouseMoveEvent(QMouseEvent *event)
{
    const QPointF pos = event->position();
    if (!_gesture && beyondTap(_pressPos, pos))
        _startGesture(); // the first step carries the whole movement since the press
    if (_gesture) {
        // A scale of 1 equals the _lastScale set by _startGesture, so a mouse drag pans and never
        // zooms.
        _updateGesture(pos - _lastFocal, pos, 1);
        _lastFocal = pos;
    }
}

void WorldMap::mouseReleaseEvent(QMouseEvent *event)
{
    if (_gesture)
        _endGesture();
    else
        _tap(event->position());
}

void WorldMap::mouseUngrabEvent()
{
    // The grab can be lost without a release; ending here keeps a later move from carrying on the
    // old drag. Ending twice does no harm.
    _endGesture();
}

void WorldMap::touchEvent(QTouchEvent *event)
{
    if (!_interactive()) {
        event->ignore();
        return;
    }
    event->accept();
    QList<QPointF> held;
    QPointF released;
    for (const QEventPoint &point : event->points()) {
        if (point.state() == QEventPoint::Released)
            released = point.position();
        else
            held.append(point.position());
    }
    if (event->type() == QEvent::TouchCancel || held.isEmpty()) {
        // Worked out before _endGesture and the resets below clear the flags it reads. A touch
        // that ever had two fingers down is not a tap.
        const bool tap = event->type() == QEvent::TouchEnd && !_gesture && !_touchWasMulti;
        _endGesture();
        _touchPoints = 0;
        _touchWasMulti = false;
        if (tap)
            _tap(released);
        return;
    }

    QPointF focal;
    for (const QPointF &p : std::as_const(held))
        focal += p;
    focal /= held.size();
    double spread = 0;
    for (const QPointF &p : std::as_const(held))
        spread += std::hypot(p.x() - focal.x(), p.y() - focal.y());
    // The mean distance of the fingers from their centre: two fingers 100 pixels apart give 50, a
    // single finger gives 0.
    spread /= held.size();

    if (event->type() == QEvent::TouchBegin) {
        _pressPos = focal;
        _totalScale = 1;
    }
    if (held.size() != _touchPoints) {
        // Fingers came or went: measure from here on, keeping the scale reached so far.
        _touchPoints = int(held.size());
        _touchWasMulti = _touchWasMulti || _touchPoints > 1;
        _anchorSpread = spread;
        _scaleBase = _totalScale;
        _lastFocal = focal;
        // A second finger starts the gesture at once, without waiting for the drag distance.
        if (_touchPoints > 1 && !_gesture) {
            _startGesture();
            _totalScale = _scaleBase = 1;
        }
        // Nothing moves on this event: the centre jumps when a finger comes or goes, and panning
        // by that jump would throw the map aside.
        return;
    }
    if (!_gesture && beyondTap(_pressPos, focal))
        _startGesture();
    if (!_gesture)
        return;
    // With a base of 1.5, an anchor spread of 50 and a spread now of 100, the total is 3. One
    // finger keeps the base, and so does a zero anchor, which could not be divided by.
    _totalScale = _touchPoints > 1 && _anchorSpread > 0 ? _scaleBase * spread / _anchorSpread : _scaleBase;
    _updateGesture(focal - _lastFocal, focal, _totalScale);
    _lastFocal = focal;
}

void WorldMap::touchUngrabEvent()
{
    _endGesture();
    // With the old count left in place, a next touch with as many fingers would skip the branch
    // that sets a new anchor and focal point.
    _touchPoints = 0;
    _touchWasMulti = false;
}

} // namespace dorvika
