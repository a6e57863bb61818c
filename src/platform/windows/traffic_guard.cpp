// The kill switch on Windows: the Win32 layer's filters, applied in this process (which runs as an
// administrator), so no helper and no prompt are needed.
#include "platform/traffic_guard.h"

#include "platform/wfp_filters.h"
#include "platform/windows/win32.h"

#include <QDebug>
#include <QDir>
#include <QObject>

using namespace Qt::StringLiterals;

namespace dorvika::platform {

namespace {

QString failure(DWORD code)
{
    return QString::fromStdWString(win32::filterFailure(code));
}

class FilteringGuard final : public TrafficGuard
{
public:
    QCoro::Task<GuardOutcome> apply(killswitch::Block block, QString corePath) const override
    {
        std::vector<killswitch::wfp::Filter> filters;
        try {
            filters = killswitch::wfp::filters(block, QDir::toNativeSeparators(corePath).toStdString());
        } catch (const killswitch::Refused &refused) {
            co_return GuardOutcome{false, QString::fromStdString(refused.message())};
        }
        if (const DWORD error = _state->filters.apply(filters))
            co_return GuardOutcome{false, failure(error)};
        // The TUN device comes up after the block, and may come back as another interface when the core
        // restarts: its permit follows it.
        if (!_state->watch)
            _state->watch = std::make_unique<win32::InterfaceWatch>([state = _state.get()] {
                QMetaObject::invokeMethod(
                    &state->context,
                    [state] {
                        if (const DWORD error = state->filters.follow())
                            qWarning().noquote() << u"断网保护没能放行隧道："_s + failure(error);
                    },
                    Qt::QueuedConnection);
            });
        co_return GuardOutcome{true, {}};
    }

    QCoro::Task<GuardOutcome> lift() const override
    {
        _state->watch.reset();
        if (const DWORD error = _state->filters.lift())
            co_return GuardOutcome{false, failure(error)};
        co_return GuardOutcome{true, {}};
    }

    QCoro::Task<std::optional<bool>> blocking() const override { co_return blockingNow(); }

    std::optional<bool> blockingNow() const override { return _state->filters.blocking(); }

    // The program runs elevated: the core needs no right of its own.
    QCoro::Task<GuardOutcome> grantCore(QString corePath) const override
    {
        Q_UNUSED(corePath);
        co_return GuardOutcome{true, {}};
    }

private:
    // What changes behind the guard's const face. The watch goes first: its end waits for a call under
    // way, which posts to the context.
    struct State
    {
        QObject context; // this thread's, where the watch's calls are carried
        win32::TrafficFilters filters;
        std::unique_ptr<win32::InterfaceWatch> watch;
    };
    std::unique_ptr<State> _state = std::make_unique<State>();
};

} // namespace

std::shared_ptr<const TrafficGuard> trafficGuard()
{
    return std::make_shared<FilteringGuard>();
}

} // namespace dorvika::platform
