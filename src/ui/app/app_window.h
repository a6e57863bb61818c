#pragma once

class QQuickWindow;

namespace dorvika {

class ControllerFace;
class PreparedApp;

// The application's start in two steps around the making of its window. prepareApp does what
// must come before any window (the icon font, the default font, Qt's caches and thread pool set so
// that the idle program wakes for nothing) and starts reading the map's outlines on another core.
// From here on the prepared app owns controller.
PreparedApp *prepareApp(ControllerFace *controller);

// Installs the app's controller as the one QML reads and makes the root inside window, which owns
// the app from here on (the controller goes with the window). False, with the reason on the log,
// when the screens cannot be made; the app is gone then too.
bool showApp(QQuickWindow *window, PreparedApp *app);

// Both steps at once.
bool showApp(QQuickWindow *window, ControllerFace *controller);

} // namespace dorvika
