/*
 * Takes the starting look from the environment, then lets a scheme object or a direct write change
 * it.
 */
#include "ui/controls/system_theme.h"

#include <QVariant>

namespace dorvika {

SystemTheme::SystemTheme(QObject *parent)
    : QObject(parent)
{
    const QByteArray forced = qgetenv("DORVIKA_THEME");
    _forced = forced == "dark" || forced == "light";
    _dark = forced == "dark";
}

SystemTheme *SystemTheme::create(QQmlEngine *, QJSEngine *)
{
    return new SystemTheme;
}

void SystemTheme::follow(QObject *scheme)
{
    if (!scheme || _forced)
        return;
    setDark(scheme->property("dark").toBool());
    // Connected by signature strings, looked up at run time, because scheme's class is not known
    // here.
    connect(scheme, SIGNAL(darkChanged(bool)), this, SLOT(setDark(bool)));
}

void SystemTheme::setDark(bool dark)
{
    if (dark == _dark)
        return;
    _dark = dark;
    emit darkChanged();
}

} // namespace dorvika
