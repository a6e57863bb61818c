/*
 * Holds one dark flag that QML binds to. create() picks its first value, and later reports of the
 * watcher arrive through setDark(), the setter QML also uses.
 */
#include "ui/system_theme.h"

#include "platform/appearance.h"

namespace dorvika {

SystemTheme::SystemTheme(bool initial, QObject *parent)
    : QObject(parent)
    , _dark(initial)
    , _watcher(new platform::ColorSchemeWatcher(initial, this))
{
    connect(_watcher, &platform::ColorSchemeWatcher::darkChanged, this, &SystemTheme::setDark);
}

SystemTheme *SystemTheme::create(QQmlEngine *, QJSEngine *)
{
    // DORVIKA_THEME=dark or =light overrides the system, for screenshots and checks by hand.
    const QByteArray forced = qgetenv("DORVIKA_THEME");
    // An unset variable or another value falls through to the platform's answer.
    const bool initial = forced == "dark" ? true : forced == "light" ? false : platform::prefersDark();
    return new SystemTheme(initial);
}

void SystemTheme::setDark(bool dark)
{
    // A repeated value must not notify the bindings again.
    if (dark == _dark)
        return;
    _dark = dark;
    emit darkChanged();
}

} // namespace dorvika
