// Renders the program's icon from its SVG: render_icon <svg> <out folder> <size>...
// Writes dorvika-<size>.png for each size and dorvika.ico holding all of them.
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
        QByteArray entry(16, '\0');
        entry[0] = char(image.width() >= 256 ? 0 : image.width()); // 0 means 256
        entry[1] = char(image.height() >= 256 ? 0 : image.height());
        qToLittleEndian<quint16>(1, entry.data() + 4);  // colour planes
        qToLittleEndian<quint16>(32, entry.data() + 6); // bits per pixel
        qToLittleEndian<quint32>(quint32(png.size()), entry.data() + 8);
        qToLittleEndian<quint32>(quint32(6 + 16 * images.size() + data.size()), entry.data() + 12);
        entries += entry;
        data += png;
    }
    return header + entries + data;
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: render_icon <svg> <out folder> <size>...\n");
        return 2;
    }
    QSvgRenderer svg(args[1]);
    if (!svg.isValid()) {
        std::fprintf(stderr, "render_icon: cannot read %s\n", qPrintable(args[1]));
        return 1;
    }
    const QDir out(args[2]);
    QDir().mkpath(out.path());
    QList<QImage> icoImages;
    for (const QString &sizeText : args.mid(3)) {
        const int size = sizeText.toInt();
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        svg.render(&painter);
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
