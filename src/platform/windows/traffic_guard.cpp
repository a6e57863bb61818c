#include "platform/traffic_guard.h"

namespace dorvika::platform {

// The block is not built with the Filtering Platform yet: the program offers no kill switch here.
std::shared_ptr<const TrafficGuard> trafficGuard()
{
    return nullptr;
}

}  // namespace dorvika::platform
