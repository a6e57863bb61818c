#pragma once

#include "model/lines.h"

#include <QList>
#include <QString>

namespace dorvika {

// What one connection uses: the main lines best first, the AI exit lines preferred first (only two
// are used) and the routing switches copied from the book.
struct TunnelPlan
{
    QList<Line> lines; // never empty
    QList<Line> aiLines;
    bool chinaDirect = false;
    bool threatBlock = false;
    bool adBlock = false;

    bool operator==(const TunnelPlan &) const = default;
};

// A line with this link goes out without a proxy (for trying the tunnel without a server).
inline constexpr char16_t kTestLineLink[] = u"direct://test";

// The core configuration for a plan as compact JSON text, the same bytes for equal plans. Proxy
// outbounds are placeholders {"tag", "__link"} that the platform rewrite expands.
QString buildTunnelConfig(const TunnelPlan &plan);

} // namespace dorvika
