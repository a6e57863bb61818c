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

// Clocks for the pause that move only when the test moves them.
struct SetClock : Clock
{
    QDateTime wall = QDateTime::currentDateTime();
    std::chrono::milliseconds still{1'000'000};
    QDateTime now() const override { return wall; }
    std::chrono::milliseconds steady() const override { return still; }
};

} // namespace dorvika::test
