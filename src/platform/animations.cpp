#include "platform/animations.h"

#include <QtGlobal>

namespace dorvika::platform {

bool systemAnimationsDisabled(); // per system, in linux/ or windows/

bool animationsDisabled()
{
    bool set = false;
    const int forced = qEnvironmentVariableIntValue("DORVIKA_NO_ANIMATIONS", &set);
    return set ? forced != 0 : systemAnimationsDisabled();
}

} // namespace dorvika::platform
