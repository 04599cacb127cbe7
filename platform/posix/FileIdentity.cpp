/*
 * Identifies a file by device and inode number, following links; if stat fails, the identity stays
 * as default-constructed.
 */
#include "platform/FileIdentity.h"

#include <sys/stat.h>

namespace qv {

TFileIdentity IdentityOf(const std::string& path) {
    TFileIdentity identity;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        identity.Device = static_cast<std::uint64_t>(info.st_dev);
        identity.Node = static_cast<std::uint64_t>(info.st_ino);
    }
    return identity;
}

} // namespace qv
