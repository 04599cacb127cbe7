/*
 * Identifies a file by device and inode number; stat follows links, so a symbolic link yields its
 * target's identity.
 */
#include "platform/FileIdentity.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace qv {

TFileIdentity IdentityOf(const std::string& path) {
    TFileIdentity identity;
#ifndef _WIN32
    struct stat info {};
    // On failure the identity keeps its default values.
    if (::stat(path.c_str(), &info) == 0) {
        identity.Device = static_cast<std::uint64_t>(info.st_dev);
        identity.Node = static_cast<std::uint64_t>(info.st_ino);
    }
#else
    (void)path;
#endif
    return identity;
}

} // namespace qv
