#pragma once

class QQuickWindow;

namespace dorvika::platform {
class ColorSchemeWatcher;
}

namespace dorvika::host {

// Keeps the title bar light or dark with the system. On Windows through the window manager's dark
// mode attribute; elsewhere the window manager draws the title bar in its own theme.
void followSystemTheme(QQuickWindow *window, platform::ColorSchemeWatcher *scheme);

} // namespace dorvika::host
