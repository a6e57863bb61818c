#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace dorvika {

// The program's two font families: one for Latin and Chinese text, so that mixed text keeps one
// typeface, and the bundled icon font (Material Icons ligatures).
class AppFonts : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(QString text READ textFamily CONSTANT)
    Q_PROPERTY(QString icons READ iconFamily CONSTANT)

public:
    using QObject::QObject;

    static QString textFamily();
    // Registers the bundled font on first use. Registering a font tells every window to lay out
    // all its text again, so the program does it before it makes its window.
    static QString iconFamily();
};

} // namespace dorvika
