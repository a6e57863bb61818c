#pragma once

#include "core/controller.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace dorvika {

// Declares the controller to this module so that screens can hold it as a typed property and the
// tooling knows its properties; the application makes the instance.
struct AppControllerForeign
{
    Q_GADGET
    QML_FOREIGN(dorvika::AppController)
    QML_NAMED_ELEMENT(AppController)
    QML_UNCREATABLE("made by the application")
};

} // namespace dorvika
