#include "platform/core_rights.h"

#include <linux/capability.h>
#include <sys/xattr.h>

#include <cstdint>
#include <cstring>

namespace dorvika::platform {

namespace {

std::uint32_t littleEndian(const unsigned char *bytes)
{
    return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 | std::uint32_t(bytes[2]) << 16
        | std::uint32_t(bytes[3]) << 24;
}

}  // namespace

bool grantsNetAdmin(const std::string &path)
{
    // struct vfs_cap_data (revision 2) or vfs_ns_cap_data (revision 3), little-endian on every machine.
    unsigned char data[XATTR_CAPS_SZ_3] = {};
    const ssize_t size = getxattr(path.c_str(), "security.capability", data, sizeof data);
    if (size < 4)
        return false;
    const std::uint32_t magic = littleEndian(data);
    const std::uint32_t revision = magic & VFS_CAP_REVISION_MASK;
    const bool sized = (revision == VFS_CAP_REVISION_2 && size == XATTR_CAPS_SZ_2)
        || (revision == VFS_CAP_REVISION_3 && size == XATTR_CAPS_SZ_3);
    if (!sized || !(magic & VFS_CAP_FLAGS_EFFECTIVE))
        return false;
    // A revision 3 entry holds only for the root of the user namespace it names; 0 is the machine's own.
    if (revision == VFS_CAP_REVISION_3 && littleEndian(data + XATTR_CAPS_SZ_2) != 0)
        return false;
    static_assert(CAP_NET_ADMIN < 32);
    return littleEndian(data + 4) & (1u << CAP_NET_ADMIN);
}

}  // namespace dorvika::platform
