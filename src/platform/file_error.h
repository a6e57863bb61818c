#pragma once

#include <QString>

namespace dorvika::platform {

// Why a file could not be read or written, for a person: the common causes in Chinese (no permission,
// a full or read-only disk, a folder in the file's place, nothing there), the system's own words after
// it in full-width parentheses: "没有权限（Permission denied）". For another cause `otherwise` stands
// first ("读不出 lines.json（Input/output error）"). Without the system's words the Chinese stands
// alone. `code` is the system's error number (errno), 0 when unknown.
QString fileErrorReason(int code, const QString &systemText, const QString &otherwise);

// The system's own words for an error number ("No space left on device").
QString systemWords(int code);

} // namespace dorvika::platform
