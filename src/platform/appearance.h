#pragma once

#include <QObject>

namespace dorvika::platform {

// Follows the system's light or dark setting while the program runs. Windows: AppsUseLightTheme,
// read at once. Linux: light until the desktop portal answers one asynchronous question
// (org.freedesktop.appearance color-scheme, 1 = prefer dark), then its change signal; without a
// session bus it stays light, and it never starts a bus of its own.
class ColorSchemeWatcher : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
public:
    explicit ColorSchemeWatcher(QObject *parent = nullptr);

    bool dark() const { return _dark; }
    void _set(bool dark);

signals:
    void darkChanged(bool dark);

private:
    bool _dark = false;
};

} // namespace dorvika::platform
