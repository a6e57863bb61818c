// Renders the program's icon from its SVG: render_icon <svg> <out folder> <size>...
// Writes dorvika-<size>.png for each size and dorvika.ico holding all of them.
// render_icon --tray <svg> <out folder> <size> writes the tray icons, one for each tunnel state:
// tray-<state>.png, the program's icon with the state's badge (grey when not protected).
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <QtEndian>

#include <cstdio>

namespace {

// An ICO file whose images are stored as PNG (read by Windows Vista and later).
QByteArray icoOf(const QList<QImage> &images)
{
    // The buffer starts zeroed, so only the type (1 for an icon) and the image count are filled
    // in, and the reserved first two bytes stay 0.
    QByteArray header(6, '\0');
    qToLittleEndian<quint16>(1, header.data() + 2);
    qToLittleEndian<quint16>(quint16(images.size()), header.data() + 4);
    QByteArray entries;
    QByteArray data;
    for (const QImage &image : images) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // Zeroed for the same reason: bytes 2 and 3, the palette size and a reserved byte, must be
        // 0 for a 32-bit image.
        QByteArray entry(16, '\0');
        entry[0] = char(image.width() >= 256 ? 0 : image.width()); // 0 means 256
        entry[1] = char(image.height() >= 256 ? 0 : image.height());
        qToLittleEndian<quint16>(1, entry.data() + 4);  // colour planes
        qToLittleEndian<quint16>(32, entry.data() + 6); // bits per pixel
        qToLittleEndian<quint32>(quint32(png.size()), entry.data() + 8);
        // Offset of this PNG from the start of the file: the header, the whole table of 16-byte
        // entries, then the PNGs gathered so far. With three images the first lands at 6 + 48 = 54
        // and the second at 54 plus the first one's length. It must be computed before the PNG is
        // appended to data, and the PNGs must stay in entry order.
        qToLittleEndian<quint32>(quint32(6 + 16 * images.size() + data.size()), entry.data() + 12);
        entries += entry;
        data += png;
    }
    return header + entries + data;
}

QImage rendered(QSvgRenderer &svg, int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised memory, so without this the transparent parts of the icon
    // would show garbage.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    svg.render(&painter);
    return image;
}

// The icon in greys: the tunnel is down.
QImage greyed(const QImage &image)
{
    // Unpremultiplied pixels keep colour apart from alpha, so the loop can replace the colour and
    // copy the alpha as it is.
    QImage grey = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            // Squeezes the greys into 60 to 230: black gives 60, white gives 60 + 255 * 2 / 3 =
            // 230. The blue channel's extra 8 then peaks at 238, within a byte.
            const int level = 60 + qGray(line[x]) * 2 / 3;
            line[x] = qRgba(level, level, level + 8, qAlpha(line[x]));
        }
    }
    return grey;
}

// A round badge at the bottom right in the state's colour, ringed in white, with its mark.
void badge(QImage &image, const QColor &colour, const QString &mark)
{
    const qreal size = image.width();
    // All measures are fractions of the image size, so the badge scales with it. At size 100 the
    // circle runs from 50 to 98, with centre 74 and radius 24.
    const QRectF circle(size * 0.50, size * 0.50, size * 0.48, size * 0.48);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::white, size * 0.05));
    painter.setBrush(colour);
    painter.drawEllipse(circle);
    QPen markPen(Qt::white, size * 0.06, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(markPen);
    painter.setBrush(Qt::NoBrush);
    const QPointF c = circle.center();
    const qreal r = circle.width() / 2;
    // Mark points are offsets from the centre in units of the radius; at size 100 the tick starts
    // at about (63, 74), dips to (72, 82) and ends at (85, 67). An unknown mark leaves a plain
    // disc.
    if (mark == u"check") {
        painter.drawPolyline(QPolygonF{{c.x() - r * 0.45, c.y() + r * 0.02}, {c.x() - r * 0.1, c.y() + r * 0.35},
                                       {c.x() + r * 0.45, c.y() - r * 0.3}});
    } else if (mark == u"pause") {
        painter.drawLine(QPointF(c.x() - r * 0.22, c.y() - r * 0.35), QPointF(c.x() - r * 0.22, c.y() + r * 0.35));
        painter.drawLine(QPointF(c.x() + r * 0.22, c.y() - r * 0.35), QPointF(c.x() + r * 0.22, c.y() + r * 0.35));
    } else if (mark == u"dots") {
        // The dots are filled without an outline, since the mark pen would nearly double their
        // radius.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        for (const qreal dx : {-0.42, 0.0, 0.42})
            painter.drawEllipse(QPointF(c.x() + r * dx, c.y()), r * 0.13, r * 0.13);
    }
}

int renderTray(QSvgRenderer &svg, const QDir &out, int size)
{
    // Each state gets its own rendering because badge paints into the image it is given.
    QImage disconnected = greyed(rendered(svg, size));
    QImage connecting = rendered(svg, size);
    badge(connecting, QColor(0xE8A33D), QStringLiteral("dots"));
    QImage connected = rendered(svg, size);
    badge(connected, QColor(0x1FA463), QStringLiteral("check"));
    // Greyed before the badge is drawn, so that the badge keeps its colour.
    QImage paused = greyed(rendered(svg, size));
    badge(paused, QColor(0xE8A33D), QStringLiteral("pause"));
    const QList<std::pair<const char *, QImage>> icons{
        {"disconnected", disconnected}, {"connecting", connecting}, {"connected", connected}, {"paused", paused}};
    for (const auto &[state, image] : icons) {
        if (!image.save(out.filePath(QStringLiteral("tray-%1.png").arg(QLatin1String(state))))) {
            std::fprintf(stderr, "render_icon: cannot write %s\n", qPrintable(out.path()));
            return 1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Must be set before QGuiApplication is constructed, which is when Qt picks its platform
    // plugin; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: render_icon <svg> <out folder> <size>...\n");
        return 2;
    }
    if (args[1] == u"--tray" && args.size() == 5) {
        QSvgRenderer svg(args[2]);
        const QDir out(args[3]);
        QDir().mkpath(out.path());
        return svg.isValid() ? renderTray(svg, out, args[4].toInt()) : 1;
    }
    QSvgRenderer svg(args[1]);
    if (!svg.isValid()) {
        std::fprintf(stderr, "render_icon: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    const QDir out(args[2]);
    QDir().mkpath(out.path());
    // Keeps the command line's order. Sizes 16, 256 and 512 give three PNG files but only two
    // images here.
    QList<QImage> icoImages;
    for (const QString &sizeText : args.mid(3)) {
        const int size = sizeText.toInt();
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
        // Painting has to finish before the image is saved and shared with the list.
        painter.end();
        if (!image.save(out.filePath(QStringLiteral("dorvika-%1.png").arg(size)))) {
            std::fprintf(stderr, "render_icon: cannot write %s\n", qPrintable(out.path()));
            return 1;
        }
        // The ICO format holds at most 256 pixels a side.
        if (size <= 256)
            icoImages.append(image);
    }
    QFile ico(out.filePath(QStringLiteral("dorvika.ico")));
    if (!ico.open(QIODevice::WriteOnly) || ico.write(icoOf(icoImages)) < 0) {
        std::fprintf(stderr, "render_icon: cannot write %s\n", qPrintable(ico.fileName()));
        return 1;
    }
    return 0;
}
