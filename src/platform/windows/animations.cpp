/*
 * Passes on win32::animationsOff() as the platform's answer about system animations.
 */
#include "platform/windows/win32.h"

namespace dorvika::platform {

bool systemAnimationsDisabled()
{
    return win32::animationsOff();
}

} // namespace dorvika::platform
