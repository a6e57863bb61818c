#pragma once

#include "core/controller.h"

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
    Q_PROPERTY(dorvika::AppController *controller READ controller WRITE setController NOTIFY controllerChanged)

public:
    using QObject::QObject;

    AppController *controller() const { return _controller; }
    void setController(AppController *controller);

signals:
    void controllerChanged();

private:
    QPointer<AppController> _controller;
};

} // namespace dorvika
