/*
 * Replaces the shared controller pointer and notifies only on a change.
 */
#include "ui/face/app_scope.h"

namespace dorvika {

void AppScope::setController(ControllerFace *controller)
{
    if (_controller == controller)
        return;
    _controller = controller;
    emit controllerChanged();
}

} // namespace dorvika
