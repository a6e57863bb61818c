#include "host/title_bar.h"

#include "platform/appearance.h"

#include <QQuickWindow>

#ifdef Q_OS_WIN
#include <dwmapi.h>
#include <windows.h>
#endif

namespace dorvika::host {

#ifdef Q_OS_WIN
namespace {

void applyTitleBar(QQuickWindow *window, bool dark)
{
    constexpr DWORD immersiveDarkMode = 20; // DWMWA_USE_IMMERSIVE_DARK_MODE
    const BOOL value = dark ? TRUE : FALSE;
    DwmSetWindowAttribute(reinterpret_cast<HWND>(window->winId()), immersiveDarkMode, &value, sizeof(value));
}

} // namespace

void followSystemTheme(QQuickWindow *window, platform::ColorSchemeWatcher *scheme)
{
    applyTitleBar(window, scheme->dark());
    QObject::connect(scheme, &platform::ColorSchemeWatcher::darkChanged, window,
                     [window](bool dark) { applyTitleBar(window, dark); });
}
#else
void followSystemTheme(QQuickWindow *window, platform::ColorSchemeWatcher *scheme)
{
    // The window's own background follows too, so that nothing flashes in the other colour.
    QObject::connect(scheme, &platform::ColorSchemeWatcher::darkChanged, window, [window](bool dark) {
        window->setColor(dark ? QColor(0x0F1013) : QColor(0xF4F3F5));
    });
}
#endif

} // namespace dorvika::host
