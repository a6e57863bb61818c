#pragma once

#include "core/desktop_vpn.h"

#include <chrono>

namespace dorvika::test {

// The platform controller's waits, shortened so that tests run in milliseconds; a pause minute is
// long enough not to end during a test.
inline VpnTimings fastTimings()
{
    using namespace std::chrono_literals;
    return {.startTimeout = 1500ms, .stopGrace = 300ms, .metricsTimeout = 1000ms, .minute = 10s,
            .versionTimeout = 5000ms};
}

} // namespace dorvika::test
