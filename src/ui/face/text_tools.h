#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace dorvika {

// What screens need of text beyond QML's own: symbols as a reader counts them, and the clipboard.
class TextTools : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Visible symbols of a text, counted as grapheme clusters (an emoji family or a flag is one), and
    // the text cut after its first `count` symbols.
    Q_INVOKABLE int graphemeCount(const QString &text) const;
    Q_INVOKABLE QString firstGraphemes(const QString &text, int count) const;
    // The system clipboard's text ("" when it holds none), and text put there.
    Q_INVOKABLE QString clipboardText() const;
    Q_INVOKABLE void setClipboardText(const QString &text) const;
};

} // namespace dorvika
