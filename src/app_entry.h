#pragma once

// The two functions the application library exports to the host. The host owns the window and the
// event loop; the application builds its engine and screens inside the window.

class QQuickWindow;

// Called once before the host makes its window, for what the application must do before any
// window exists.
using DorvikaAppPrepare = void (*)();

// Runs the application in window. Returns false when its engine or screens cannot be made.
// The host asks the system for its light or dark setting once: its watcher is the window's child
// named DORVIKA_COLOR_SCHEME (a bool property dark with a signal darkChanged(bool)).
// The arguments are the host's command-line arguments as UTF-8; the application does not read them.
using DorvikaAppEntry = bool (*)(QQuickWindow *window, int argc, const char *const *argv);

#define DORVIKA_APP_PREPARE "dorvikaAppPrepare"
#define DORVIKA_APP_ENTRY "dorvikaAppMain"
#define DORVIKA_COLOR_SCHEME "colorScheme"
