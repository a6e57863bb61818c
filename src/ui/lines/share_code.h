#pragma once

#include <QImage>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace dorvika {

// The QR code of a text, drawn square and sharp at the item's size (whole pixels per module, centred,
// on white whatever the theme). `valid` is false when the text is too long for a code.
class ShareCode : public QQuickPaintedItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(bool valid READ valid NOTIFY textChanged)

public:
    explicit ShareCode(QQuickItem *parent = nullptr);

    QString text() const { return _text; }
    void setText(const QString &text);
    bool valid() const { return !_modules.isNull(); }

    void paint(QPainter *painter) override;

signals:
    void textChanged();

private:
    QString _text;
    QImage _modules; // one pixel a module, the quiet zone included
};

} // namespace dorvika
