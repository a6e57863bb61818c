/*
 * Drives the map item in a real window with mouse, touch and timed waits, paints its layers into
 * images to read single pixels, and creates it from QML. The path under test is a loop: a gesture
 * makes the map emit a new camera, the parent hands it back through setCamera, and the next step
 * starts from there. Land and pins have separate paint counters because they repaint for different
 * reasons. DORVIKA_NO_ANIMATIONS belongs to the whole process, so a test that sets it has to leave
 * it cleared for the next.
 */
#include "map/land_shapes.h"
#include "map/world_map.h"

#include <QDir>
#include <QImage>
#include <QPointingDevice>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>
#include <memory>

// Links the static QML module into the test program, so that the import of Dorvika.Map further
// down can be resolved.
Q_IMPORT_QML_PLUGIN(Dorvika_MapPlugin)

using namespace dorvika;
using namespace Qt::StringLiterals;

namespace {

// Takes presses that reach it, to show what a still map lets through.
class PressCounter : public QQuickItem
{
public:
    // A QQuickItem accepts no mouse buttons by default and would not be sent any press without
    // this.
    explicit PressCounter(QQuickItem *parent) : QQuickItem(parent) { setAcceptedMouseButtons(Qt::LeftButton); }
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        event->accept();
    }
};

class WorldMapTest : public testing::Test
{
protected:
    void SetUp() override
    {
        window.resize(430, 389);
        // Siblings stack in the order they were added, so the counter has to be created before the
        // map to lie beneath it. Both are children of the window's content item, which deletes
        // them.
        under = new PressCounter(window.contentItem());
        under->setSize(QSizeF(430, 389));
        map = new WorldMap(window.contentItem());
        map->setSize(QSizeF(430, 389));
        window.show();
        // A window that is not exposed need not render, and the tests that wait for frames would
        // time out.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Runs after a failed assertion as well, so a test that stops halfway does not switch off the
    // animations of the next one.
    void TearDown() override { qunsetenv("DORVIKA_NO_ANIMATIONS"); }

    // An interactive map whose parent passes every new camera back, as a screen does.
    void makeInteractive()
    {
        // Connecting to cameraMoved is itself what makes the map interactive; there is no separate
        // switch. The camera is recorded before it is passed back, so moves holds what the map
        // asked for.
        QObject::connect(map, &WorldMap::cameraMoved, map, [this](const MapCamera &camera) {
            moves.append(camera);
            map->setCamera(camera);
        });
    }
    void pickInto(QStringList &picks)
    {
        // The handler keeps a reference to the caller's list, which must therefore outlive the
        // last tap of the test.
        QObject::connect(map, &WorldMap::pick, map, [&picks](const QString &id) { picks.append(id); });
    }

    QSizeF size() const { return map->size(); }

    // Waits for the window's next frame.
    bool nextFrame()
    {
        // The spy counts from its creation, so a frame swapped earlier does not satisfy the wait.
        QSignalSpy frames(&window, &QQuickWindow::frameSwapped);
        return frames.wait(5000);
    }
    // Asks the window for a frame and waits for it: whatever was pending is drawn once it has come.
    bool redrawn()
    {
        window.update();
        return nextFrame();
    }
    // Whether the window stays still: no frame within the time of the next two.
    bool noFurtherFrame()
    {
        QSignalSpy frames(&window, &QQuickWindow::frameSwapped);
        // At 60 Hz two frames take 33.3 ms, which is cut to 33 and raised to 34, so the wait does
        // not end short of them.
        return !frames.wait(int(2 * 1000 / window.screen()->refreshRate()) + 1);
    }

    QQuickWindow window;
    PressCounter *under = nullptr;
    WorldMap *map = nullptr;
    QList<MapCamera> moves;
};

const MapCamera equator{0, 0, 43}; // 10 px per degree at the equator in a 430 wide view

TEST_F(WorldMapTest, TapPicksTheNearestPinStrictlyWithin28Pixels)
{
    makeInteractive();
    QStringList picks;
    pickInto(picks);
    map->setCamera(equator);
    const QPointF centre(215, 194.5);
    map->setPins({MapPin{u"a"_s, 0, 0, PinKind::normal}});

    // 27.9 px is a hit and exactly 28 px is a miss, to the side as well as upwards, so only the
    // first of the three taps picks.
    map->_tap(centre + QPointF(27.9, 0));
    map->_tap(centre + QPointF(28, 0));
    map->_tap(centre + QPointF(0, -28));
    EXPECT_EQ(picks, QStringList{u"a"_s});

    // Same distance: the earlier pin wins whatever its kind; a nearer one beats both.
    picks.clear();
    // One degree is 10 px here, so the pins lie 10 px left and right of the centre and a tap there
    // is equally far from both.
    map->setPins({MapPin{u"west"_s, 0, -1, PinKind::normal}, MapPin{u"east"_s, 0, 1, PinKind::live}});
    map->_tap(centre);
    map->setPins({MapPin{u"east"_s, 0, 1, PinKind::live}, MapPin{u"west"_s, 0, -1, PinKind::normal}});
    map->_tap(centre);
    // Two pixels to the left it is 8 px to west and 12 px to east, so west wins although it is
    // listed second.
    map->_tap(centre + QPointF(-2, 0));
    EXPECT_EQ(picks, (QStringList{u"west"_s, u"east"_s, u"west"_s}));
}

TEST_F(WorldMapTest, AClickOnAnInteractiveMapPicks)
{
    makeInteractive();
    QStringList picks;
    pickInto(picks);
    map->setCamera(equator);
    map->setPins({MapPin{u"hk-hong-kong"_s, 0, 1, PinKind::chosen}});
    // The pin lies at (225, 194.5), about 7 px from the click and well within reach. The click
    // goes through the window, unlike the direct _tap calls, so the delivery of events is tested
    // too.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(220, 190));
    EXPECT_EQ(picks, QStringList{u"hk-hong-kong"_s});
    EXPECT_TRUE(moves.isEmpty());
    EXPECT_EQ(under->presses, 0);
}

TEST_F(WorldMapTest, AStillMapTakesNoInputEvenWithAPickHandler)
{
    QStringList picks;
    pickInto(picks);
    map->setCamera(equator);
    map->setPins({MapPin{u"a"_s, 0, 0, PinKind::normal}});
    // A pick handler alone does not make the map interactive; that takes a handler for
    // cameraMoved.
    EXPECT_FALSE(map->_interactive());
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(215, 194));
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(&window, QPoint(200, 150));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(200, 150));
    EXPECT_TRUE(picks.isEmpty());
    EXPECT_EQ(map->camera(), equator);
    EXPECT_EQ(under->presses, 2); // the presses went through to what lies beneath
}

TEST_F(WorldMapTest, AMapWithoutPickHandlerMovesButIgnoresTaps)
{
    makeInteractive();
    map->setCamera(equator);
    map->setPins({MapPin{u"a"_s, 0, 0, PinKind::normal}});
    // The click lands on the pin with no pick handler connected. It must neither fail nor count as
    // a tiny drag.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(215, 194));
    EXPECT_TRUE(moves.isEmpty());
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(&window, QPoint(150, 100));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(150, 100));
    ASSERT_FALSE(moves.isEmpty());
    // Dragging the land 50 px to the right moves the centre 50 / 10 = 5 degrees west. The full
    // distance counts, with nothing held back for a drag threshold.
    EXPECT_DOUBLE_EQ(map->camera().lng, -5);
}

TEST_F(WorldMapTest, DragStepsEachStartFromTheCameraPassedBack)
{
    makeInteractive();
    const MapCamera start{150, 60, 120};
    map->setCamera(start);
    const QPoint points[] = {{100, 100}, {140, 160}, {150, 230}, {120, 300}};
    QTest::mousePress(&window, Qt::LeftButton, {}, points[0]);
    for (int i = 1; i < 4; ++i)
        QTest::mouseMove(&window, points[i]);
    QTest::mouseRelease(&window, Qt::LeftButton, {}, points[3]);

    // Replays the steps (40, 60), (10, 70) and (-30, 70), each on the result of the one before.
    // The comparison is exact, and one pan by the sum (20, 200) need not end on the same camera.
    MapCamera expected = start;
    for (int i = 1; i < 4; ++i)
        expected = expected.panned(QPointF(points[i] - points[i - 1]), size());
    // One camera for each mouse move; the press and the release add none.
    ASSERT_EQ(moves.size(), 3);
    EXPECT_EQ(moves.last(), expected);
    EXPECT_EQ(map->camera(), expected);
    EXPECT_EQ(map->shownCamera(), expected); // an interactive map shows what it is given at once
}

TEST_F(WorldMapTest, PinchZoomsAboutTheFocalPoint)
{
    makeInteractive();
    const MapCamera start{100, 20, 120};
    map->setCamera(start);
    std::unique_ptr<QPointingDevice> touch(QTest::createTouchDevice());
    const QPointF c(215, 194.5);
    // toPoint rounds to whole pixels, which puts the fingers at y 195 and not 194.5.
    const auto at = [&](double dx) { return (c + QPointF(dx, 0)).toPoint(); };
    // Qt Quick merges touch moves until the next frame: let a frame pass after each.
    QTest::touchEvent(&window, touch.get()).press(0, at(-40)).press(1, at(40));
    ASSERT_TRUE(redrawn());
    QTest::touchEvent(&window, touch.get()).move(0, at(-60)).move(1, at(60));
    ASSERT_TRUE(redrawn());
    QTest::touchEvent(&window, touch.get()).move(0, at(-80)).move(1, at(80));
    ASSERT_TRUE(redrawn());
    QTest::touchEvent(&window, touch.get()).release(0, at(-80)).release(1, at(80));

    ASSERT_EQ(moves.size(), 2);
    // The focal point is taken from the rounded finger positions, (215, 195), because the zoom is
    // compared exactly and the plain centre would be half a pixel off.
    const QPointF focal = QPointF(at(-80) + at(80)) / 2;
    const MapCamera first = start.zoomed(focal, size(), 1.5);
    EXPECT_EQ(moves[0], first);
    // The fingers are 80, 120 and 160 px apart. The first move zooms by 120 / 80 = 1.5 and the
    // second by 160 / 120, which is 2 / 1.5, so each step is measured against the one before and
    // not against the start.
    EXPECT_EQ(moves[1], first.zoomed(focal, size(), 2.0 / 1.5));
    // Twice the distance halves the span from 120 to 60. The two factors are not exact in floating
    // point, hence the tolerance.
    EXPECT_NEAR(map->camera().span, 60, 1e-9);
}

TEST_F(WorldMapTest, OneFingerDragsAndTaps)
{
    makeInteractive();
    QStringList picks;
    pickInto(picks);
    map->setCamera(equator);
    map->setPins({MapPin{u"a"_s, 0, 0, PinKind::normal}});
    std::unique_ptr<QPointingDevice> touch(QTest::createTouchDevice());

    // The finger comes down 10 px beside the pin and lifts without moving, which makes it a tap
    // within the 28 px.
    QTest::touchEvent(&window, touch.get()).press(0, QPoint(225, 194));
    QTest::touchEvent(&window, touch.get()).release(0, QPoint(225, 194));
    EXPECT_EQ(picks, QStringList{u"a"_s});
    EXPECT_TRUE(moves.isEmpty());

    QTest::touchEvent(&window, touch.get()).press(0, QPoint(100, 100));
    ASSERT_TRUE(redrawn());
    QTest::touchEvent(&window, touch.get()).move(0, QPoint(160, 100));
    ASSERT_TRUE(redrawn());
    QTest::touchEvent(&window, touch.get()).release(0, QPoint(160, 100));
    EXPECT_EQ(picks.size(), 1); // a drag is no tap
    ASSERT_EQ(moves.size(), 1);
    // 60 px in one step, so the result equals a single pan from the equator camera.
    EXPECT_EQ(map->camera(), equator.panned({60, 0}, size()));
}

TEST_F(WorldMapTest, LandRepaintsOnlyForANewCameraColourOrSize)
{
    ASSERT_TRUE(QTest::qWaitFor([&] { return map->landPaints() > 0; }, 5000));
    // Flushes what is still pending from the start, so that the counters read next are a steady
    // base for the exact counts below.
    ASSERT_TRUE(redrawn());
    const int land = map->landPaints();
    const int pins = map->pinPaints();
    map->setPins({MapPin{u"a"_s, 10, 120, PinKind::chosen}});
    // Even an update requested outright may redraw the pins but must reuse the land.
    map->update();
    ASSERT_TRUE(nextFrame());
    EXPECT_GT(map->pinPaints(), pins); // the frame that drew the new pin
    EXPECT_EQ(map->landPaints(), land);

    // A still map would glide to the new camera and paint the land once for each frame on the way.
    // Without animations it jumps, and the count rises by exactly one.
    qputenv("DORVIKA_NO_ANIMATIONS", "1");
    map->setCamera(equator);
    EXPECT_TRUE(QTest::qWaitFor([&] { return map->landPaints() == land + 1; }, 5000));
    map->setDark(true);
    EXPECT_TRUE(QTest::qWaitFor([&] { return map->landPaints() == land + 2; }, 5000));
    EXPECT_EQ(map->colors().ring, QColor(0x1D2433));
    map->setSize(QSizeF(300, 200));
    EXPECT_TRUE(QTest::qWaitFor([&] { return map->landPaints() == land + 3; }, 5000));
}

TEST_F(WorldMapTest, PulseStartsWhenTheMapIsShownWithALivePin)
{
    // Created without a parent, the map belongs to no window, so its live pin must not start the
    // pulse yet.
    auto *later = new WorldMap;
    later->setSize(QSizeF(100, 100));
    later->setPins({MapPin{u"a"_s, 0, 0, PinKind::live}});
    EXPECT_FALSE(later->pulseRunning());
    later->setParentItem(window.contentItem());
    EXPECT_TRUE(later->pulseRunning());
    later->setParentItem(nullptr);
    EXPECT_FALSE(later->pulseRunning());
    // setParentItem sets the visual parent and not the owner, so the test deletes the map itself.
    // The checks above do not stop the test, so this line is reached even if one fails.
    delete later;
}

TEST_F(WorldMapTest, PulseRunsOnlyWhileAPinIsLive)
{
    const QList<MapPin> calm{MapPin{u"a"_s, 10, 120, PinKind::normal}, MapPin{u"b"_s, 20, 130, PinKind::chosen}};
    map->setPins(calm);
    // Lets the frame for the new pins pass, so that it is not taken for an unwanted one below.
    ASSERT_TRUE(nextFrame());
    EXPECT_FALSE(map->pulseRunning());
    EXPECT_EQ(map->pulseValue(), 0);
    const int calmPins = map->pinPaints();
    EXPECT_TRUE(noFurtherFrame()); // nothing repaints a still pin layer
    EXPECT_EQ(map->pinPaints(), calmPins);

    QList<MapPin> live = calm;
    live[1].kind = PinKind::live;
    map->setPins(live);
    // setPins starts the pulse within the call, with no frame needed in between.
    EXPECT_TRUE(map->pulseRunning());
    const int land = map->landPaints();
    const int pins = map->pinPaints();
    // The new pins alone account for a repaint, so more than three further ones and a value above
    // 0 show that the animation keeps running.
    EXPECT_TRUE(QTest::qWaitFor([&] { return map->pinPaints() > pins + 3 && map->pulseValue() > 0; }, 3000));
    EXPECT_EQ(map->landPaints(), land); // the pulse leaves the land alone

    map->setPins(calm);
    EXPECT_FALSE(map->pulseRunning());
    // Stopping also puts the value back to 0, so the pulse does not freeze halfway.
    EXPECT_EQ(map->pulseValue(), 0);
}

TEST_F(WorldMapTest, AnimationsOffStopThePulseAndTheGlide)
{
    // Animations are still on here, so this starts a glide to the equator. The jump to Tokyo below
    // has to replace it, or the shown camera would keep moving.
    map->setCamera(equator);
    qputenv("DORVIKA_NO_ANIMATIONS", "1");
    map->setPins({MapPin{u"a"_s, 0, 0, PinKind::live}});
    EXPECT_FALSE(map->pulseRunning());
    const MapCamera tokyo = MapCamera::focus(35.68, 139.69, 48);
    map->setCamera(tokyo);
    EXPECT_EQ(map->shownCamera(), tokyo);

    // Switched back on, the next look at the setting starts the pulse.
    qputenv("DORVIKA_NO_ANIMATIONS", "0");
    // A changed environment variable notifies nobody, so the map has to be told to look again. The
    // value 0 counts as animations on.
    map->_syncPulse();
    EXPECT_TRUE(map->pulseRunning());
    qputenv("DORVIKA_NO_ANIMATIONS", "1");
    map->_syncPulse();
    EXPECT_FALSE(map->pulseRunning());
    EXPECT_EQ(map->pulseValue(), 0);
}

TEST_F(WorldMapTest, AStillMapGlidesToANewCamera)
{
    const MapCamera first = map->camera();
    EXPECT_EQ(map->shownCamera(), first);
    const MapCamera tokyo = MapCamera::focus(35.68, 139.69, 48);
    map->setCamera(tokyo);
    // camera() gives the target at once, while shownCamera() follows frame by frame. Code that
    // needs what is on the screen has to ask for the latter.
    EXPECT_EQ(map->camera(), tokyo);
    EXPECT_EQ(map->shownCamera(), first);
    // Takes one sample on the way: the span is already below 100 but, as checked next, still above
    // the target of 48, so the map is neither waiting nor has it jumped.
    EXPECT_TRUE(QTest::qWaitFor([&] { return map->shownCamera().span < 100; }, 2000));
    const MapCamera midway = map->shownCamera();
    EXPECT_GT(midway.span, 48);
    EXPECT_LT(midway.lng, 150);
    EXPECT_TRUE(QTest::qWaitFor([&] { return map->shownCamera() == tokyo; }, 2000));
    // The shown camera can reach the target before the frame with it is drawn. Without this, that
    // last frame would count as a further one.
    ASSERT_TRUE(redrawn()); // the glide's end is drawn
    const int land = map->landPaints();
    EXPECT_TRUE(noFurtherFrame());
    ASSERT_TRUE(redrawn());
    EXPECT_EQ(map->landPaints(), land); // cached once the camera stops
}

// Pixels where red clearly stands out, as a red line drawn over black leaves them.
int redPixels(const QImage &image)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            // The limits leave room for smoothed edges: a line covering half a pixel over black
            // gives a red of about 128 and counts, a quarter gives about 64 and does not.
            n += qRed(p) > 96 && qGreen(p) < 48 && qBlue(p) < 48;
        }
    }
    return n;
}

TEST(MapPin, ComparesAndNamesItsKind)
{
    const MapPin a{u"jp-tokyo"_s, 35.68, 139.69, PinKind::chosen};
    MapPin b = a;
    EXPECT_EQ(a, b);
    // Equal pins must have equal hashes to work as keys. For unequal pins only the comparison is
    // checked, since different values may share a hash.
    EXPECT_EQ(qHash(a), qHash(b));
    b.kind = PinKind::live;
    EXPECT_NE(a, b);
    EXPECT_EQ(toString(PinKind::normal), u"PinKind.normal"_s);
    EXPECT_EQ(toString(PinKind::live), u"PinKind.live"_s);
}

TEST(LandPainter, InternalBordersShowOnlyBelowSpan90)
{
    const QSize view(430, 389);
    MapColors colors = MapColors::light(Qt::black);
    // With water, land and country borders all black, red in the picture can come from the
    // province borders alone.
    colors.water = colors.landColor = colors.border = Qt::black;
    colors.provinceBorder = Qt::red;
    const auto provincePixels = [&](double span) {
        // A new QImage has undefined content, so the count relies on the land painter covering the
        // whole view.
        QImage image(view, QImage::Format_ARGB32_Premultiplied);
        QPainter painter(&image);
        LandPainter::paint(painter, view, MapCamera::focus(40, -98, span), colors);
        painter.end();
        return redPixels(image);
    };
    // 89 and 90 lie on either side of the limit: at exactly 90 the borders are already gone.
    EXPECT_GT(provincePixels(89), 500); // the states of the United States
    EXPECT_EQ(provincePixels(90), 0);
}

TEST(PinPainter, SkipsPinsMoreThan30PixelsOutside)
{
    // A 400 wide view painted into a wider picture, so what lies beyond the edge can be seen.
    const QSizeF view(400, 300);
    QImage image(520, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const MapCamera camera{0, 0, 40}; // 10 px per degree
    const MapColors colors = MapColors::light(QColor(0x3E63F5));
    QPainter painter(&image);
    // The view's middle is x 200, so 22.9 degrees lands at 200 + 229 = 429 and 24 degrees at 440.
    // With the edge at 400 the first is 29 px outside and the second 40.
    PinPainter::paint(painter, view, camera,
                      {MapPin{u"in"_s, 0, 22.9, PinKind::normal}, MapPin{u"out"_s, 0, 24.0, PinKind::normal}},
                      colors, 0);
    painter.end();
    EXPECT_EQ(image.pixel(429, 150), colors.pin.rgb()); // 29 px beyond the edge
    EXPECT_EQ(qAlpha(image.pixel(440, 150)), 0);       // 40 px beyond
}

TEST(PinPainter, DrawsLivePinsOverChosenOverNormal)
{
    const QSizeF view(200, 200);
    QImage image(view.toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const MapColors colors = MapColors::dark(QColor(0x8DA4FF));
    QPainter painter(&image);
    // All three at one place, live listed first: the live dot must still end on top.
    PinPainter::paint(painter, view, MapCamera{0, 0, 20},
                      {MapPin{u"l"_s, 0, 0, PinKind::live}, MapPin{u"c"_s, 0, 0, PinKind::chosen},
                       MapPin{u"n"_s, 0, 0, PinKind::normal}},
                      colors, 0);
    painter.end();
    // All three dots share the middle of the view, so this pixel shows whichever was painted last.
    // The order has to come from the kind and not from the list.
    EXPECT_EQ(image.pixel(100, 100), colors.liveColor.rgb());
    // Between the live dot (7) and its ring's edge (9) lies the ring, in the dark land colour.
    EXPECT_EQ(image.pixel(107, 100), QColor(0x1D2433).rgb());
}

TEST(WorldMapQml, AnOnCameraMovedHandlerMakesTheMapInteractive)
{
    QQmlEngine engine;
    engine.addImportPath(u"qrc:/qt/qml"_s);
    const auto make = [&](const QByteArray &body) {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Dorvika.Map\nWorldMap {" + body + "}", QUrl());
        // create() leaves the object to the caller. The engine is declared first and so outlives
        // the objects made with it, whose handlers still need it.
        std::unique_ptr<QObject> object(component.create());
        EXPECT_TRUE(object) << component.errorString().toStdString();
        return object;
    };
    const auto still = make("width: 100; height: 80; onPick: (id) => console.log(id)");
    ASSERT_TRUE(still);
    EXPECT_FALSE(qobject_cast<WorldMap *>(still.get())->_interactive());
    // This handler does in QML what makeInteractive does in C++: it hands the new camera back to
    // the map.
    const auto moving = make("width: 100; height: 80; onCameraMoved: (c) => camera = c");
    ASSERT_TRUE(moving);
    auto *map = qobject_cast<WorldMap *>(moving.get());
    EXPECT_TRUE(map->_interactive());
    // Emitting the signal by hand stands in for a drag, and the camera below shows that the
    // handler's assignment went through.
    emit map->cameraMoved(MapCamera{1, 2, 30});
    EXPECT_EQ(map->camera(), (MapCamera{1, 2, 30}));
}

} // namespace

namespace {

// The whole view as the user sees it, in both themes. Set DORVIKA_MAP_PICTURES to a folder to
// keep the pictures.
class WorldMapPicture : public testing::TestWithParam<bool>
{
};

TEST_P(WorldMapPicture, ShowsLandLakesAndPinsWhereTheyBelong)
{
    const bool dark = GetParam();
    QQuickWindow window;
    window.resize(430, 389);
    auto *map = new WorldMap(window.contentItem());
    map->setSize(QSizeF(430, 389));
    map->setDark(dark);
    const MapPin tokyo{u"jp-tokyo"_s, 35.68, 139.69, PinKind::chosen};
    const MapPin hongKong{u"hk-hong-kong"_s, 22.32, 114.17, PinKind::live};
    map->setPins({MapPin{u"sg-singapore"_s, 1.35, 103.82, PinKind::normal}, tokyo, hongKong,
                  MapPin{u"us-los-angeles"_s, 34.05, -118.24, PinKind::normal},
                  MapPin{u"de-frankfurt"_s, 50.11, 8.68, PinKind::normal},
                  MapPin{u"kr-seoul"_s, 37.57, 126.98, PinKind::normal}});
    qputenv("DORVIKA_NO_ANIMATIONS", "1"); // a still picture: no pulse ring
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    const MapColors colors = map->colors();
    const QString folder = qEnvironmentVariable("DORVIKA_MAP_PICTURES");
    const QString theme = dark ? u"dark"_s : u"light"_s;

    const auto look = [&](const MapCamera &camera, const QString &name) {
        // With animations off the camera applies at once, so the grabbed picture shows exactly the
        // view that pixel() projects with. Both must be given the same camera.
        map->setCamera(camera);
        QTest::qWait(20);
        const QImage image = window.grabWindow();
        if (!folder.isEmpty())
            image.save(QDir(folder).filePath(u"map-%1-%2.png"_s.arg(name, theme)));
        return image;
    };
    const auto pixel = [&](const QImage &image, const MapCamera &camera, double lat, double lng) {
        // project() gives positions in the item's own units, but the grabbed image is in device
        // pixels. At a ratio of 2, the point (215, 194) is read at (430, 388).
        const QPointF p = camera.project(map->size(), lat, lng) * image.devicePixelRatio();
        // QColor drops the alpha of the value it is given, so the result is opaque and can be
        // compared with the rgb() of the theme's colours.
        return QColor(image.pixel(p.toPoint())).rgb();
    };

    const MapCamera overview;
    const QImage world = look(overview, u"default"_s);
    EXPECT_EQ(pixel(world, overview, 45, 100), colors.landColor.rgb());   // Mongolia
    EXPECT_EQ(pixel(world, overview, -17, 133), colors.landColor.rgb());  // northern Australia
    EXPECT_EQ(pixel(world, overview, 20, 175), colors.water.rgb());       // the Pacific
    EXPECT_EQ(pixel(world, overview, 53.5, 108.1), colors.water.rgb());   // Lake Baikal
    EXPECT_EQ(pixel(world, overview, hongKong.lat, hongKong.lng), colors.liveColor.rgb());
    EXPECT_EQ(pixel(world, overview, tokyo.lat, tokyo.lng), colors.accent.rgb());

    const MapCamera close = MapCamera::focus(tokyo.lat, tokyo.lng, 48);
    const QImage japan = look(close, u"tokyo"_s);
    EXPECT_EQ(pixel(japan, close, tokyo.lat, tokyo.lng), colors.accent.rgb());
    EXPECT_EQ(pixel(japan, close, 40, 135), colors.water.rgb());          // the Sea of Japan
    EXPECT_EQ(pixel(japan, close, 45, 125), colors.landColor.rgb());      // Manchuria

    // The widest view, over the seam: the Americas a world east of Asia, with their lakes.
    const MapCamera wide{250, 30, 220};
    const QImage americas = look(wide, u"wide"_s);
    // The view spans 250 ± 110, that is 140 to 360 degrees. Longitude -100 has to be drawn a turn
    // further on, at 260, which is 10 degrees east of the centre.
    EXPECT_EQ(pixel(americas, wide, 40, -100), colors.landColor.rgb());   // Kansas
    EXPECT_EQ(pixel(americas, wide, 47.7, -87.5), colors.water.rgb());    // Lake Superior
    EXPECT_EQ(pixel(americas, wide, 30, -40), colors.water.rgb());        // the Atlantic
    // This fixture has no TearDown, so the variable is cleared here. The checks above do not end
    // the test early and cannot skip it.
    qunsetenv("DORVIKA_NO_ANIMATIONS");
}

// Runs the test once with false and once with true, and names the runs light and dark in place of
// a bare index.
INSTANTIATE_TEST_SUITE_P(Themes, WorldMapPicture, testing::Bool(),
                         [](const testing::TestParamInfo<bool> &info) { return info.param ? "dark" : "light"; });

} // namespace
