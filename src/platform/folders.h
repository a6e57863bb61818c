#pragma once

#include <QString>

namespace dorvika::platform {

// The folder of the running executable (symbolic links resolved).
QString programFolder();

// Per-user data folder: LOCALAPPDATA/Dorvika when LOCALAPPDATA is set, else the XDG data home
// (XDG_DATA_HOME or ~/.local/share) + /Dorvika, else beside the executable.
QString defaultDataFolder();

// Per-user configuration folder for this program's private files (not the data folder).
QString configFolder();

// The proxy core's file name on this system.
QString coreFileName();

} // namespace dorvika::platform
