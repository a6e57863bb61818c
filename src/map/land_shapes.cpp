/*
 * Unpacks the compiled-in base64 outlines into painter paths in map coordinates. The first call of
 * Shapes::instance decodes all four layers through _decode, which asks Reader's has() before it
 * reads, because u16() itself checks no bounds. Counts that disagree with the length end in fail;
 * its exception leaves instance() with nothing built, so the next call decodes again.
 */
#include "map/land_shapes.h"

#include "map/land_shapes_data.h"

#include <stdexcept>

namespace dorvika {

namespace {

class Reader
{
public:
    explicit Reader(const QByteArray &bytes) : _bytes(bytes) {}

    // Whether n more bytes are there to read.
    bool has(qsizetype n) const { return _bytes.size() - _at >= n; }
    bool atEnd() const { return _at == _bytes.size(); }

    quint16 u16()
    {
        const auto lo = quint8(_bytes[_at]);
        const auto hi = quint8(_bytes[_at + 1]);
        _at += 2;
        return quint16(lo | hi << 8);
    }

private:
    // A reference, not a copy: the bytes must outlive the reader.
    const QByteArray &_bytes;
    qsizetype _at = 0;
};

[[noreturn]] void fail(const char *why)
{
    throw std::runtime_error(std::string("land shape data: ") + why);
}

} // namespace

Shapes::Shapes()
    : land(_decode(land_shapes_data::landText(), true))
    , lakes(_decode(land_shapes_data::lakesText(), true))
    , borders(_decode(land_shapes_data::bordersText(), false))
    , provinces(_decode(land_shapes_data::provincesText(), false))
{
}

const Shapes &Shapes::instance()
{
    static const Shapes shapes;
    return shapes;
}

QPainterPath Shapes::_decode(const QByteArray &text, bool closed)
{
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        fail("not base64");
    const QByteArray &bytes = *decoded;
    Reader in(bytes);
    if (!in.has(2))
        fail("no shape count");

    QPainterPath path;
    // Both filled layers run every outline the same way round; lakes drawn twice must stay water.
    path.setFillRule(Qt::WindingFill);
    const int shapes = in.u16();
    for (int s = 0; s < shapes; ++s) {
        if (!in.has(2))
            fail("ends inside a shape");
        const int points = in.u16();
        if (!in.has(qsizetype(4) * points))
            fail("ends inside a shape");
        for (int j = 0; j < points; ++j) {
            // Undoes the stored offsets and turns latitude upside down for the screen: 17500 and
            // 12800 give x = 145 and y = -38, which is 145 E, 38 N.
            const double x = in.u16() / 100.0 - 30;
            const double y = 90 - in.u16() / 100.0;
            if (j == 0)
                path.moveTo(x, y);
            else
                path.lineTo(x, y);
        }
        // Border layers stay open lines; closing them would draw a false stroke from the last
        // point to the first.
        if (closed && points > 0)
            path.closeSubpath();
    }
    if (!in.atEnd())
        fail("bytes after the last shape");
    return path;
}

} // namespace dorvika
