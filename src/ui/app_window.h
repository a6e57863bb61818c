#pragma once

class QQuickWindow;

namespace dorvika {

class ControllerFace;

// Builds the engine and the root (DorvikaApp) with controller inside window; the root owns the
// controller from here on (it goes with the window). False, with the reason on the log, when the
// screens cannot be made.
bool showApp(QQuickWindow *window, ControllerFace *controller);

} // namespace dorvika
