#pragma once

#include "core/xray_config.h"
#include "model/choice.h"
#include "model/lines.h"

#include <optional>

namespace dorvika {

// The plan for connecting to a choice: its lines ranked by latency, or all the book's lines when the
// choice has none (a choice without lines still connects through the best line of the book); the AI
// exit of the choice; the book's switches. None only when the book has no lines.
std::optional<TunnelPlan> planFor(const Choice &choice, const LineBook &book, const LatencyTable &latency);

// What the user reads when there is no plan.
QString noLineMessage();

} // namespace dorvika
