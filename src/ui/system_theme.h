#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace dorvika::platform {
class ColorSchemeWatcher;
}

namespace dorvika {

// The system's light or dark setting, followed while the program runs. Writable, so that tests and
// screenshots can pick a look.
class SystemTheme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)

public:
    explicit SystemTheme(bool initial, QObject *parent = nullptr);

    static SystemTheme *create(QQmlEngine *, QJSEngine *);

    bool dark() const { return _dark; }
    void setDark(bool dark);

signals:
    void darkChanged();

private:
    bool _dark;
    platform::ColorSchemeWatcher *_watcher;
};

} // namespace dorvika
