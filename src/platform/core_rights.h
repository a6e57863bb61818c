#pragma once

// Whether the core can open its TUN device without root: read from the file's capabilities, not found out
// by starting it. Plain C++ (no Qt), Linux.

#include <string>

namespace dorvika::platform {

// True when running the file gives the process CAP_NET_ADMIN, permitted and effective (`cap_net_admin+ep`,
// as dorvika-guard grant-core sets it). False for a file without it, one whose capabilities hold only in
// another user namespace, or one that cannot be read.
bool grantsNetAdmin(const std::string &path);

}  // namespace dorvika::platform
