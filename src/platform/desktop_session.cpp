#include "platform/desktop_session.h"

#include <QNetworkInformation>

#include <utility>

namespace dorvika::platform {

// The system's own parts of the watcher; linux/ and windows/ define them.
void watchSleep(SystemEvents *events);
void watchNetwork(SystemEvents *events);

// A default network that comes back, or moves to another medium (cable to Wi-Fi), as Qt's network
// information tells it; the first values the backend learns are no change.
void watchNetworkThroughQt(SystemEvents *events)
{
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
        return;
    QNetworkInformation *network = QNetworkInformation::instance();
    QObject::connect(network, &QNetworkInformation::reachabilityChanged, events,
                     [events, last = network->reachability()](QNetworkInformation::Reachability now) mutable {
                         const auto before = std::exchange(last, now);
                         if (now == QNetworkInformation::Reachability::Online
                             && before != QNetworkInformation::Reachability::Unknown)
                             Q_EMIT events->networkChanged();
                     });
    QObject::connect(network, &QNetworkInformation::transportMediumChanged, events,
                     [events, last = network->transportMedium()](QNetworkInformation::TransportMedium now) mutable {
                         if (std::exchange(last, now) != QNetworkInformation::TransportMedium::Unknown)
                             Q_EMIT events->networkChanged();
                     });
}

std::unique_ptr<SystemEvents> SystemEvents::forThisComputer()
{
    auto events = std::make_unique<SystemEvents>();
    watchSleep(events.get());
    watchNetwork(events.get());
    return events;
}

} // namespace dorvika::platform
