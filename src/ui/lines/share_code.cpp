/*
 * Turns a text into a module image once per change and paints it at the item's size. setText()
 * fills the cached image that paint() and `valid` read; a null image leaves just the white ground.
 */
#include "share_code.h"

#include "import/qr_code.h"

#include <QPainter>
#include <QQuickWindow>

#include <algorithm>

namespace dorvika {

ShareCode::ShareCode(QQuickItem *parent)
    : QQuickPaintedItem(parent)
{
}

void ShareCode::setText(const QString &text)
{
    if (text == _text)
        return;
    _text = text;
    _modules = qr::encode(text, 1);
    update();
    Q_EMIT textChanged();
}

void ShareCode::paint(QPainter *painter)
{
    painter->fillRect(boundingRect(), Qt::white);
    if (_modules.isNull())
        return;
    // Whole device pixels per module: a scaled code with blurred edges scans poorly.
    const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const int side = int(std::min(width(), height()) * ratio);
    // Example: 200 units at ratio 1.5 are 300 pixels; 29 modules get 10 each, 290 in all.
    const int scale = std::max(1, side / _modules.width());
    const qreal drawn = qreal(_modules.width() * scale) / ratio;
    const QRectF target((width() - drawn) / 2, (height() - drawn) / 2, drawn, drawn);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter->drawImage(target, _modules);
}

} // namespace dorvika
