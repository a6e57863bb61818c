#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace dorvika {

// An image covering a circle (its height fills the item, the sides are cropped) with soft edges.
// align: -1 keeps the image's left edge, 0 centres it, 1 keeps its right edge.
class RoundImage : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString source READ source WRITE setSource NOTIFY sourceChanged)
    Q_PROPERTY(double align READ align WRITE setAlign NOTIFY alignChanged)
    Q_PROPERTY(bool loaded READ loaded NOTIFY sourceChanged)

public:
    explicit RoundImage(QQuickItem *parent = nullptr);

    QString source() const { return _source; }
    void setSource(const QString &source);
    double align() const { return _align; }
    void setAlign(double align);
    bool loaded() const { return !_image.isNull(); }

    void paint(QPainter *painter) override;

signals:
    void sourceChanged();
    void alignChanged();

private:
    QString _source;
    QImage _image;
    double _align = 0;
};

} // namespace dorvika
