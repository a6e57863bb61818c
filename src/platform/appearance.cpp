/*
 * Stores a new light or dark value before signalling it; repeats stay silent.
 */
#include "platform/appearance.h"

namespace dorvika::platform {

void ColorSchemeWatcher::_set(bool dark)
{
    if (dark == _dark)
        return;
    _dark = dark;
    emit darkChanged(dark);
}

} // namespace dorvika::platform
