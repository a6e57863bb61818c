#pragma once

namespace dorvika::platform {

// Whether the user asked the system to switch animations off. DORVIKA_NO_ANIMATIONS=1 forces it
// (and =0 forces them on) on every system.
bool animationsDisabled();

} // namespace dorvika::platform
