#pragma once

#include "map/world_map.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <QCoro/QCoroQmlTask>

namespace dorvika {

class AppController;

// What the root and the map need of the controller beyond its properties. Takes the controller as
// an object so that QML can hand over AppScope.controller.
class AppControl : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Runs the start sequence without waiting for it.
    Q_INVOKABLE void start(QObject *controller);
    // Stops the tunnel and the core (the platform controller's shutdown); resolves when done.
    Q_INVOKABLE QCoro::QmlTask shutdown(QObject *controller);
    // The map's pins for the controller's state. Read controller.revision in the same binding.
    Q_INVOKABLE QList<dorvika::MapPin> mapPinsFor(QObject *controller) const;
};

} // namespace dorvika
