/*
 * Checks the map camera, a value made of a centre longitude, a centre latitude and a span in
 * degrees across the width of the view. Projection turns coordinates into pixels around the view's
 * centre, while zooming, panning, focusing and blending give new cameras. The centre longitude may
 * run past a full turn, and projection brings points back to the nearest copy. Coordinates are
 * passed to functions as latitude, longitude, but the camera's own fields start with the
 * longitude.
 */
#include "map/map_camera.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>
#include <numbers>
#include <unordered_set>

using namespace dorvika;

namespace {

// The centre is at (180, 200), and the width of 360 gives 360 / span pixels per degree, which is 3
// at the default span of 120.
const QSizeF view(360, 400);

TEST(MapCamera, ProjectsTheCentreToTheMiddleAndHalfAWorldAwayToTheLeft)
{
    // The last camera is at 870, which is 150 plus two full turns, so the wrapping is also tested
    // far outside the usual range.
    for (const MapCamera &camera : {MapCamera{}, MapCamera{-20, -40, 30}, MapCamera{870, 10, 200}}) {
        SCOPED_TRACE(testing::Message() << camera.lng << ", " << camera.lat << ", " << camera.span);
        EXPECT_EQ(camera.project(view, camera.lat, camera.lng), QPointF(180, 200));
        // A point 180 degrees away could be drawn on either side; the expected side is the left
        // one.
        const QPointF east = camera.project(view, camera.lat, camera.lng + 180);
        EXPECT_DOUBLE_EQ(east.x(), 180 - 180 * camera.pxPerLon(view));
        EXPECT_DOUBLE_EQ(east.y(), 200);
    }
}

TEST(MapCamera, ProjectsLosAngelesEastOfTheDefaultView)
{
    const MapCamera camera;
    EXPECT_EQ(camera, (MapCamera{150, 28, 120}));
    EXPECT_DOUBLE_EQ(camera.pxPerLon(view), 3);
    const QPointF la = camera.project(view, 34.05, -118.24);
    // From 150 to -118.24 the short way is 91.76 degrees east, times 3 is 275.28, plus 180 is
    // 455.28. That is beyond the right edge, and the point is not clipped.
    EXPECT_NEAR(la.x(), 455.28, 1e-9);
    EXPECT_NEAR(la.y(), 200 - (34.05 - 28) * 3 / std::cos(28 * std::numbers::pi / 180), 1e-9);
}

// One degree of latitude is stretched by 1 / cos of the centre latitude, which is held between -60
// and 70 so that the scale stays finite near the poles. At -60 the cosine is 0.5, hence 6 pixels.
TEST(MapCamera, VerticalScaleUsesTheClampedLatitude)
{
    const auto at = [](double lat) { return MapCamera{0, lat, 120}.pxPerLat(view); };
    EXPECT_DOUBLE_EQ(at(0), 3);
    EXPECT_DOUBLE_EQ(at(80), at(70));
    EXPECT_DOUBLE_EQ(at(-89), at(-60));
    EXPECT_NEAR(at(-60), 6, 1e-12);
    EXPECT_NEAR(at(70) / at(0), 2.9238, 1e-4);
    EXPECT_LT(at(69), at(70));
}

TEST(MapCamera, ZoomClampsTheSpan)
{
    struct Case
    {
        double factor;
        double span;
    };
    // The span is divided by the factor and kept within 6 to 220: 120 / 100 gives 1.2 and becomes
    // 6, and 120 / 0.5 gives 240 and becomes 220.
    for (const Case &c : {Case{100, 6}, Case{0.1, 220}, Case{1, 120}, Case{2, 60}, Case{0.5, 220}}) {
        SCOPED_TRACE(c.factor);
        EXPECT_DOUBLE_EQ(MapCamera{}.zoomed({10, 20}, view, c.factor).span, c.span);
    }
}

TEST(MapCamera, ZoomAboutTheCentreChangesOnlyTheSpan)
{
    const MapCamera camera{200, -30, 80};
    EXPECT_EQ(camera.zoomed({180, 200}, view, 3), (MapCamera{200, -30, 80.0 / 3}));
}

TEST(MapCamera, ZoomKeepsThePointUnderTheFocus)
{
    const MapCamera camera{120, 20, 100};
    const QPointF focal(300, 120);
    // The span drops from 100 to 40, so the scale rises from 3.6 to 9 pixels per degree. The focus
    // is 120 pixels right of the centre, at longitude 153.33, and the new centre has to be 140.
    const MapCamera zoomed = camera.zoomed(focal, view, 2.5);
    // The longitude under the focal point before the zoom is still there after it.
    const double lngUnder = camera.lng + (focal.x() - 180) / camera.pxPerLon(view);
    EXPECT_NEAR(zoomed.project(view, 0, lngUnder).x(), focal.x(), 1e-9);
    // Above the centre, zooming in moves the centre north by the difference of the two scales.
    const double oy = focal.y() - 200;
    const double oldPerLat = camera.pxPerLat(view);
    // The new scale is taken at the old latitude, not at the one that results from the zoom.
    const double newPerLat = MapCamera{camera.lng, camera.lat, zoomed.span}.pxPerLat(view);
    EXPECT_DOUBLE_EQ(zoomed.lat, camera.lat - oy / oldPerLat + oy / newPerLat);
    EXPECT_GT(zoomed.lat, camera.lat);
}

// Dragging 30 pixels to the right moves the centre 10 degrees west, and dragging up moves it
// south. The latitude stops at 75 and -55.
TEST(MapCamera, PanFollowsThePointerAndClampsOnlyTheLatitude)
{
    const MapCamera camera{150, 28, 120};
    const MapCamera moved = camera.panned({30, -15}, view);
    EXPECT_DOUBLE_EQ(moved.lng, 140);
    EXPECT_DOUBLE_EQ(moved.lat, 28 - 15 / camera.pxPerLat(view));
    EXPECT_EQ(moved.span, 120);

    EXPECT_EQ(camera.panned({0, 10000}, view).lat, 75);
    EXPECT_EQ(camera.panned({0, -10000}, view).lat, -55);

    // Long drags leave the longitude unwrapped; points still land where they belong.
    MapCamera far = camera;
    // Each drag is 360 pixels, or 120 degrees, so twelve of them make four full turns.
    for (int i = 0; i < 12; ++i)
        far = far.panned({-360, 0}, view);
    EXPECT_DOUBLE_EQ(far.lng, 150 + 4 * 360);
    const MapCamera same{150, far.lat, far.span};
    const QPointF tokyo = same.project(view, 35.68, 139.69);
    EXPECT_NEAR(far.project(view, 35.68, 139.69).x(), tokyo.x(), 1e-9);
    EXPECT_NEAR(far.project(view, 35.68, 139.69).y(), tokyo.y(), 1e-9);
}

// Longitudes of -30 and below get 360 added, so -30 becomes 330 while -25 stays.
TEST(MapCamera, FocusWrapsLongitudesWestOfTheSeam)
{
    EXPECT_EQ(MapCamera::focus(10, -30, 50), (MapCamera{330, 10, 50}));
    EXPECT_EQ(MapCamera::focus(10, -25, 50), (MapCamera{-25, 10, 50}));
    EXPECT_NEAR(MapCamera::focus(34.05, -118.24, 48).lng, 241.76, 1e-9);
    EXPECT_EQ(MapCamera::focus(35.68, 139.69, 48), (MapCamera{139.69, 35.68, 48}));
}

TEST(MapCamera, EqualCamerasHashAlike)
{
    const MapCamera a{139.69, 35.68, 48};
    const MapCamera b = MapCamera::focus(35.68, 139.69, 48);
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    EXPECT_EQ(qHash(a, 7), qHash(b, 7));
    std::unordered_set<MapCamera> set{a, b, MapCamera{}};
    // The two equal cameras share one entry, and the default camera is the second.
    EXPECT_EQ(set.size(), 2u);

    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE((MapCamera{nan, 1, 2}), (MapCamera{nan, 1, 2}));
    // Equality has no tolerance: a millionth of a degree in the span is enough to differ.
    EXPECT_NE(a, (MapCamera{139.69, 35.68, 48.000001}));
}

TEST(MapCamera, LerpsEachFieldWithoutWrapping)
{
    const MapCamera a{330, 10, 200};
    const MapCamera b{10, 50, 40};
    EXPECT_EQ(MapCamera::lerp(a, b, 0), a);
    EXPECT_EQ(MapCamera::lerp(a, b, 1), b);
    // Halfway from 330 to 10 is 170, the plain mean, and not 350 as it would be across the seam.
    EXPECT_EQ(MapCamera::lerp(a, b, 0.5), (MapCamera{170, 30, 120}));

    EXPECT_EQ((CameraTween{a, b}.at(0.25)), MapCamera::lerp(a, b, 0.25));
    // Without a start there is nothing to blend from, so the tween gives its end value.
    EXPECT_EQ((CameraTween{std::nullopt, b}.at(0.25)), b);
}

} // namespace
