#pragma once

#include <QObject>

namespace dorvika::platform {

// Whether the system asks applications for a dark look. Linux: the desktop portal's
// org.freedesktop.appearance color-scheme (1 = prefer dark), light when no portal answers within a
// short time; Windows: AppsUseLightTheme == 0. Meant for start-up, before the event loop runs.
bool prefersDark();

// Follows the system's light or dark setting while the program runs.
class ColorSchemeWatcher : public QObject
{
    Q_OBJECT
public:
    // Starts from initial (usually prefersDark()) and listens for changes without blocking.
    explicit ColorSchemeWatcher(bool initial, QObject *parent = nullptr);

    bool dark() const { return _dark; }
    void _set(bool dark);

signals:
    void darkChanged(bool dark);

private:
    bool _dark = false;
};

} // namespace dorvika::platform
