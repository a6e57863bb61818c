#pragma once

#include "model/lines.h"

#include <QCoroTask>
#include <chrono>
#include <optional>

namespace dorvika {

// Milliseconds (truncated) to open a TCP connection to the line's host and port, closed at once
// without sending anything; a host name is resolved as part of it. None when the line has no host
// or port, the port is out of range, or the connection fails or takes longer than `timeout`.
// Never raises.
QCoro::Task<std::optional<int>> handshakeMs(Line line, std::chrono::milliseconds timeout = std::chrono::seconds(3));

// The probes of all the lines at once, each timed on its own; the results in the lines' order.
QCoro::Task<QList<std::optional<int>>> handshakesMs(QList<Line> lines,
                                                   std::chrono::milliseconds timeout = std::chrono::seconds(3));

} // namespace dorvika
