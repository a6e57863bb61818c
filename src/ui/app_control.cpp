/*
 * Lets QML act on an AppController passed as a plain object; when the cast fails, the calls do
 * nothing, finish at once or return an empty list.
 */
#include "ui/app_control.h"

#include "core/controller.h"
#include "ui/map_pins.h"

namespace dorvika {
namespace {

QCoro::Task<> nothing()
{
    co_return;
}

} // namespace

void AppControl::start(QObject *controller)
{
    if (auto *app = qobject_cast<AppController *>(controller))
        app->start(); // not waited for: the screens follow its notifications
}

QCoro::QmlTask AppControl::shutdown(QObject *controller)
{
    if (auto *app = qobject_cast<AppController *>(controller))
        return app->vpn().shutdown();
    // Gives the caller a finished task to wait on even without a controller.
    return nothing();
}

QList<MapPin> AppControl::mapPinsFor(QObject *controller) const
{
    auto *app = qobject_cast<AppController *>(controller);
    if (!app)
        return {};
    return dorvika::mapPinsFor(app->book(), app->state(), app->activeLine(), app->target());
}

} // namespace dorvika
