#pragma once

#include <QString>

namespace dorvika {

// Rewrites a configuration made by buildTunnelConfig for the desktop core: the TUN inbound gets the
// device settings the core needs here, every {"tag", "__link"} placeholder becomes its VLESS outbound,
// and inbound statistics with a metrics listener on 127.0.0.1:port are switched on. Key order is kept;
// new keys come last. Compact JSON text.
// Throws UnsupportedLink for the first placeholder whose link is refused, and nlohmann::json::exception
// for text that is not such a configuration (not an object, lists of non-objects, a tag that is not text).
QString desktopConfig(const QString &config, int port);

} // namespace dorvika
