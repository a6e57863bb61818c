#include "host/title_bar.h"

#include "platform/appearance.h"

#include <QQuickWindow>

#ifdef Q_OS_WIN
#include "platform/windows/win32.h"
#endif

namespace dorvika::host {

namespace {

void applyTheme(QQuickWindow *window, bool dark)
{
    // The window's own background follows too, so that nothing flashes in the other colour.
    window->setColor(dark ? QColor(0x0F1013) : QColor(0xF4F3F5));
#ifdef Q_OS_WIN
    platform::win32::setDarkTitleBar(reinterpret_cast<HWND>(window->winId()), dark);
#endif
}

} // namespace

void followSystemTheme(QQuickWindow *window, platform::ColorSchemeWatcher *scheme)
{
    applyTheme(window, scheme->dark());
    QObject::connect(scheme, &platform::ColorSchemeWatcher::darkChanged, window,
                     [window](bool dark) { applyTheme(window, dark); });
}

} // namespace dorvika::host
