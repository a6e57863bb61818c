#include "platform/graphics.h"

namespace dorvika::platform {

// Direct3D picks its own software device (WARP) when there is no adapter, and it is a fast one.
bool noGraphicsDevice()
{
    return false;
}

} // namespace dorvika::platform
