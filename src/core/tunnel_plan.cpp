/*
 * Gathers what one connection needs from the choice, the book and the latencies.
 */
#include "core/tunnel_plan.h"

using namespace Qt::StringLiterals;

namespace dorvika {

std::optional<TunnelPlan> planFor(const Choice &choice, const LineBook &book, const LatencyTable &latency)
{
    QList<Line> ranked = rankLines(candidatesFor(choice, book.lines), latency);
    if (ranked.isEmpty())
        ranked = rankLines(book.lines, latency);
    if (ranked.isEmpty())
        return std::nullopt;
    // The ranked list has at least one line here, as TunnelPlan requires. The AI exit is chosen
    // separately from the whole book.
    return TunnelPlan{ranked, aiExitFor(choice, book.lines), book.chinaDirect, book.threatBlock, book.adBlock};
}

QString noLineMessage()
{
    return u"还没有能用的线路：去「我的」登录或续费，新用户送 7 天免费试用"_s;
}

} // namespace dorvika
