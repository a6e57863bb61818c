#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

class QJSEngine;
class QQmlEngine;

namespace dorvika {

// The light or dark look: light until follow() is given the system's setting, unless
// DORVIKA_THEME=dark or =light picks one (for screenshots and checks by hand). Writable, so that
// tests can pick a look.
class SystemTheme : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool dark READ dark WRITE setDark NOTIFY darkChanged)

public:
    explicit SystemTheme(QObject *parent = nullptr);

    static SystemTheme *create(QQmlEngine *, QJSEngine *);

    bool dark() const { return _dark; }

    // Follows scheme, an object with a bool property dark and a signal darkChanged(bool) (the
    // host's colour-scheme watcher, which may come from another copy of the platform library).
    void follow(QObject *scheme);

public slots:
    void setDark(bool dark);

signals:
    void darkChanged();

private:
    bool _dark = false;
    bool _forced = false;
};

} // namespace dorvika
