#include <windows.h>

namespace dorvika::platform {

// Settings > Accessibility > Visual effects > Animation effects.
bool systemAnimationsDisabled()
{
    BOOL on = TRUE;
    return SystemParametersInfoW(SPI_GETCLIENTAREAANIMATION, 0, &on, 0) && !on;
}

} // namespace dorvika::platform
