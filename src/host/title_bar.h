#pragma once

class QQuickWindow;

namespace dorvika::platform {
class ColorSchemeWatcher;
}

namespace dorvika::host {

// Keeps the window's background and title bar light or dark with the system. The title bar on
// Windows through the window manager's dark mode attribute; elsewhere the window manager draws it
// in its own theme.
void followSystemTheme(QQuickWindow *window, platform::ColorSchemeWatcher *scheme);

} // namespace dorvika::host
