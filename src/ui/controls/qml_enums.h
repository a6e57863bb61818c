#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace dorvika {

// QML names of the tunnel states and connect outcomes, for screens and pieces alike (QML reaches only
// capitalised values). The numbers are those of the C++ enumerations, so
// `status === TunnelStatus.Connected` and `outcome === ConnectOutcome.NoLine` compare as
// expected.
namespace TunnelStatusQml {
Q_NAMESPACE
QML_NAMED_ELEMENT(TunnelStatus)
enum Value { Disconnected, Connecting, Connected, Paused };
Q_ENUM_NS(Value)
} // namespace TunnelStatusQml

namespace ConnectOutcomeQml {
Q_NAMESPACE
QML_NAMED_ELEMENT(ConnectOutcome)
enum Value { Started, NoLine, Denied };
Q_ENUM_NS(Value)
} // namespace ConnectOutcomeQml

} // namespace dorvika
