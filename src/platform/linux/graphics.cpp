#include "platform/graphics.h"

#include <QDir>

namespace dorvika::platform {

// Mesa's drivers reach a device through /dev/dri; NVIDIA's own driver through /dev/nvidia*.
bool noGraphicsDevice()
{
    const bool dri = !QDir(QStringLiteral("/dev/dri")).entryList(QDir::System | QDir::NoDotAndDotDot).isEmpty();
    const bool nvidia = !QDir(QStringLiteral("/dev")).entryList({QStringLiteral("nvidia[0-9]*")}, QDir::System).isEmpty();
    return !dri && !nvidia;
}

} // namespace dorvika::platform
