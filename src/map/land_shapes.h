#pragma once

#include <QByteArray>
#include <QPainterPath>

namespace dorvika {

// The world's outlines in the map plane (x = longitude from 25 W eastwards, y = -latitude), one
// path per layer. Decoded once, at first use, and kept for the program's life.
class Shapes
{
public:
    QPainterPath land;      // filled, non-zero rule
    QPainterPath lakes;     // filled in the water colour over the land
    QPainterPath borders;   // country borders, stroked
    QPainterPath provinces; // first-level internal borders, stroked

    static const Shapes &instance();

    // One layer text: base64 of u16 shape count, then per shape u16 point count and u16 pairs
    // (lng + 30) * 100, (lat + 90) * 100, all little-endian. Throws std::runtime_error when the
    // text is not base64 or its counts disagree with its length.
    static QPainterPath _decode(const QByteArray &text, bool closed);

private:
    Shapes();
};

} // namespace dorvika
