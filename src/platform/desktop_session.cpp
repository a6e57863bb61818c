#include "platform/desktop_session.h"

#include <QNetworkInformation>

namespace dorvika::platform {

// The system's own part of the watcher (sleep and wake); linux/ and windows/ define it.
void watchSleep(SystemEvents *events);

std::unique_ptr<SystemEvents> SystemEvents::forThisComputer()
{
    auto events = std::make_unique<SystemEvents>();
    watchSleep(events.get());
    // A default network that comes back, or moves to another medium (cable to Wi-Fi).
    if (QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        QNetworkInformation *network = QNetworkInformation::instance();
        SystemEvents *target = events.get();
        QObject::connect(network, &QNetworkInformation::reachabilityChanged, target,
                         [target](QNetworkInformation::Reachability reachability) {
                             if (reachability == QNetworkInformation::Reachability::Online)
                                 Q_EMIT target->networkChanged();
                         });
        QObject::connect(network, &QNetworkInformation::transportMediumChanged, target,
                         [target] { Q_EMIT target->networkChanged(); });
    }
    return events;
}

} // namespace dorvika::platform
