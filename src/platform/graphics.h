#pragma once

namespace dorvika::platform {

// Whether this computer has no graphics device, so that a GPU interface would only be emulated on
// the processor (Mesa's llvmpipe): loading and compiling for it costs more than drawing.
bool noGraphicsDevice();

} // namespace dorvika::platform
