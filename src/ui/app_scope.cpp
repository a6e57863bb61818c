/*
 * Keeps the shared controller and signals only when a different one arrives.
 */
#include "ui/app_scope.h"

namespace dorvika {

void AppScope::setController(AppController *controller)
{
    if (_controller == controller)
        return;
    _controller = controller;
    emit controllerChanged();
}

} // namespace dorvika
