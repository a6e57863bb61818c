/*
 * Gives QML one shared, non-owning pointer to the controller face: whoever sets it keeps
 * ownership, and controller() returns null once the face is destroyed, though controllerChanged()
 * is not emitted for that.
 */
#pragma once

#include "ui/face/controller_face.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace dorvika {

// Where every screen reaches the one controller; DorvikaApp installs it.
class AppScope : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(dorvika::ControllerFace *controller READ controller WRITE setController NOTIFY controllerChanged)

public:
    using QObject::QObject;

    ControllerFace *controller() const { return _controller; }
    void setController(ControllerFace *controller);

signals:
    void controllerChanged();

private:
    QPointer<ControllerFace> _controller;
};

} // namespace dorvika
