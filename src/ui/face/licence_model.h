#pragma once

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace dorvika {

// The licences page's view of the licence registry.
class Licences : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // [{packages: "a, b", text: "…", missing: the licence file is not installed}].
    Q_INVOKABLE QVariantList entries() const;
};

} // namespace dorvika
