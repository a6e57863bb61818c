#include "ui/controls/round_image.h"

#include <QFileInfo>
#include <QHash>
#include <QImageReader>
#include <QPainter>

namespace dorvika {

namespace {

// A long list shows the same few flags on every row: each picture is decoded once (QImage shares it).
QImage picture(const QString &path)
{
    static QHash<QString, QImage> decoded;
    const auto found = decoded.constFind(path);
    if (found != decoded.cend())
        return *found;
    // Read as the format its name says, without guessing: a guessing reader loads and asks every
    // image plugin (SVG, GIF, ICO, JPEG and their libraries) before its own PNG reader.
    QImageReader reader(path, QFileInfo(path).suffix().toLatin1());
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    if (!image.isNull())
        decoded.insert(path, image);
    return image;
}

} // namespace

RoundImage::RoundImage(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
    setAntialiasing(true);
}

void RoundImage::setSource(const QString &source)
{
    if (source == _source)
        return;
    _source = source;
    // Accepts "qrc:/x" and ":/x".
    QString path = source;
    if (path.startsWith(QLatin1String("qrc:")))
        path.remove(0, 3);
    _image = path.isEmpty() ? QImage() : picture(path);
    emit sourceChanged();
    update();
}

void RoundImage::setAlign(double align)
{
    if (qFuzzyCompare(align, _align))
        return;
    _align = align;
    emit alignChanged();
    update();
}

void RoundImage::paint(QPainter *painter)
{
    if (_image.isNull() || width() <= 0 || height() <= 0)
        return;
    const double scale = height() / _image.height();
    const double imageWidth = _image.width() * scale;
    const double x = (width() - imageWidth) * (_align + 1) / 2;
    QTransform placement;
    placement.translate(x, 0);
    placement.scale(scale, scale);
    QBrush brush(_image);
    brush.setTransform(placement);
    painter->setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter->setPen(Qt::NoPen);
    painter->setBrush(brush);
    painter->drawEllipse(QRectF(0, 0, width(), height()));
}

} // namespace dorvika
