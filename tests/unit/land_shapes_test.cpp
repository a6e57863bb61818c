#include "map/land_shapes.h"
#include "map/land_shapes_data.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace dorvika;

namespace {

QByteArray text(const QByteArray &hex)
{
    return QByteArray::fromHex(hex).toBase64();
}

int moves(const QPainterPath &path)
{
    int n = 0;
    for (int i = 0; i < path.elementCount(); ++i)
        n += path.elementAt(i).isMoveTo();
    return n;
}

TEST(LandShapes, NoShapesIsAnEmptyPath)
{
    EXPECT_TRUE(Shapes::_decode(text("0000"), true).isEmpty());
    EXPECT_TRUE(Shapes::_decode(text("0000"), false).isEmpty());
}

TEST(LandShapes, DecodesATwoPointShapeClosedOnlyWhenAsked)
{
    const QByteArray record = text("0100" "0200" "b80b2823" "c4092823");
    const QPainterPath open = Shapes::_decode(record, false);
    ASSERT_EQ(open.elementCount(), 2);
    EXPECT_TRUE(open.elementAt(0).isMoveTo());
    EXPECT_EQ(QPointF(open.elementAt(0)), QPointF(0, 0));
    EXPECT_TRUE(open.elementAt(1).isLineTo());
    EXPECT_EQ(QPointF(open.elementAt(1)), QPointF(-5, 0));

    const QPainterPath closed = Shapes::_decode(record, true);
    ASSERT_EQ(closed.elementCount(), 3);
    EXPECT_EQ(QPointF(closed.elementAt(2)), QPointF(0, 0));
    EXPECT_EQ(closed.fillRule(), Qt::WindingFill);
}

TEST(LandShapes, MapsTheCornersOfTheStoredRange)
{
    // c = 0, d = 0 is 30 W, 90 S (y = 90); c = 65535, d = 18000 is 625.35 E, 90 N (y = -90).
    const QPainterPath path = Shapes::_decode(text("0100" "0200" "00000000" "ffff5046"), false);
    ASSERT_EQ(path.elementCount(), 2);
    EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(-30, 90));
    EXPECT_NEAR(path.elementAt(1).x, 625.35, 1e-9);
    EXPECT_NEAR(path.elementAt(1).y, -90, 1e-9);
}

TEST(LandShapes, ASinglePointShapeIsAStartWithoutALine)
{
    for (bool closed : {false, true}) {
        const QPainterPath path = Shapes::_decode(text("0100" "0100" "b80b2823"), closed);
        ASSERT_EQ(path.elementCount(), 1);
        EXPECT_TRUE(path.elementAt(0).isMoveTo());
        EXPECT_EQ(QPointF(path.elementAt(0)), QPointF(0, 0));
    }
}

TEST(LandShapes, CountsThatDisagreeWithTheDataFailLoudly)
{
    const QByteArray cases[] = {
        "",                                        // no shape count
        QByteArray::fromHex("01").toBase64(),      // half a shape count
        text("0100"),                              // one shape promised, none there
        text("0100" "02"),                         // half a point count
        text("0100" "0200" "b80b2823"),            // two points promised, one there
        text("0100" "0200" "b80b2823" "c40928"),   // the last point cut short
        text("0200" "0100" "b80b2823"),            // two shapes promised, one there
        text("0100" "0100" "b80b2823" "00"),       // a byte after the last shape
        "AQABALgLKCM*",                            // not base64
    };
    for (const QByteArray &bad : cases) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_THROW(Shapes::_decode(bad, true), std::runtime_error);
        EXPECT_THROW(Shapes::_decode(bad, false), std::runtime_error);
    }
}

TEST(LandShapes, BuiltInLayersDecodeToTheGeneratedCounts)
{
    struct Layer
    {
        const char *name;
        QByteArray text;
        const QPainterPath &path;
        int shapes;
        int points;
    };
    const Shapes &shapes = Shapes::instance();
    EXPECT_EQ(&shapes, &Shapes::instance());
    // The counts that tools/land_shapes.py reported for land_shapes_data.cpp.
    const Layer layers[] = {
        {"land", land_shapes_data::landText(), shapes.land, 838, 13370},
        {"lakes", land_shapes_data::lakesText(), shapes.lakes, 78, 1622},
        {"borders", land_shapes_data::bordersText(), shapes.borders, 358, 3758},
        {"provinces", land_shapes_data::provincesText(), shapes.provinces, 572, 5170},
    };
    for (const Layer &layer : layers) {
        SCOPED_TRACE(layer.name);
        const QByteArray bytes = QByteArray::fromBase64(layer.text);
        EXPECT_EQ(bytes.size(), 2 + 2 * layer.shapes + 4 * layer.points);
        EXPECT_EQ(moves(layer.path), layer.shapes);
        // Closed outlines repeat their first point, so closing adds no element.
        EXPECT_EQ(layer.path.elementCount(), layer.points);
    }
}

TEST(LandShapes, LandLiesEastOfTheSeamWithoutAntarctica)
{
    const QRectF land = Shapes::instance().land.boundingRect();
    EXPECT_GE(land.left(), -25);
    EXPECT_LT(land.left(), -20);  // Iceland
    EXPECT_GT(land.right(), 340); // Greenland's east coast, a world to the east
    EXPECT_LT(land.right(), 350);
    EXPECT_GT(land.bottom(), 55);  // Tierra del Fuego
    EXPECT_LT(land.bottom(), 60);  // but nothing of Antarctica
    EXPECT_LT(land.top(), -83);    // northern Greenland

    // The Americas lie a world east of Europe: New York is land at 286 E, and not at 74 W.
    const QPainterPath &path = Shapes::instance().land;
    EXPECT_TRUE(path.contains(QPointF(360 - 77, -40)));  // inland Pennsylvania
    EXPECT_TRUE(path.contains(QPointF(20, -5)));         // Congo
    EXPECT_TRUE(path.contains(QPointF(50, -42)));        // the Caspian Sea stays land
    EXPECT_FALSE(path.contains(QPointF(200, 0)));        // mid-Pacific
    EXPECT_TRUE(Shapes::instance().lakes.contains(QPointF(108, -53.5))); // Lake Baikal
}

} // namespace
