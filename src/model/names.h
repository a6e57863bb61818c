#pragma once

#include <QString>

namespace dorvika {

// A name from outside (a share link, the line feed, the panel, the user) as it may be stored, shown and
// recognised: bidirectional controls (U+200E, U+200F, U+202A–U+202E, U+2066–U+2069) and zero-width
// characters (U+200B–U+200D, U+2060, U+FEFF) are removed, except a zero-width joiner inside an emoji
// sequence; line breaks and other control characters become spaces. Nothing else changes; the result
// may be empty.
QString cleanName(const QString &name);

} // namespace dorvika
