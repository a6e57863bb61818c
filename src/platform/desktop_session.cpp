#include "platform/desktop_session.h"

#include <QNetworkInformation>

#include <utility>

namespace dorvika::platform {

// The system's own part of the watcher (sleep and wake); linux/ and windows/ define it.
void watchSleep(SystemEvents *events);

std::unique_ptr<SystemEvents> SystemEvents::forThisComputer()
{
    auto events = std::make_unique<SystemEvents>();
    watchSleep(events.get());
    // A default network that comes back, or moves to another medium (cable to Wi-Fi); the first
    // values the backend learns are no change.
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        QNetworkInformation *network = QNetworkInformation::instance();
        SystemEvents *target = events.get();
        QObject::connect(network, &QNetworkInformation::reachabilityChanged, target,
                         [target, last = network->reachability()](QNetworkInformation::Reachability now) mutable {
                             const auto before = std::exchange(last, now);
                             if (now == QNetworkInformation::Reachability::Online
                                 && before != QNetworkInformation::Reachability::Unknown)
                                 Q_EMIT target->networkChanged();
                         });
        QObject::connect(network, &QNetworkInformation::transportMediumChanged, target,
                         [target, last = network->transportMedium()](QNetworkInformation::TransportMedium now) mutable {
                             if (std::exchange(last, now) != QNetworkInformation::TransportMedium::Unknown)
                                 Q_EMIT target->networkChanged();
                         });
    }
    return events;
}

} // namespace dorvika::platform
