#include "platform/OwnerAndMode.h"

#include <sys/stat.h>
#include <unistd.h>

namespace qv {

mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

TOwnerAndMode OwnerAndModeOf(const std::string& path) {
    TOwnerAndMode result;
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) {
        result.Known = true;
        result.Owner = info.st_uid;
        result.Group = info.st_gid;
        result.Mode = info.st_mode & 07777;
    }
    return result;
}

bool ApplyOwnerAndMode(int fd, const TOwnerAndMode& old) {
    if (!old.Known) {
        return ::fchmod(fd, NewFileMode()) == 0;
    }
    // Both, else the group alone (a user may hand a file to a group that they are in).
    // What either gave is read back below.
    if (::fchown(fd, old.Owner, old.Group) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), old.Group) != 0) {
    }
    struct stat now {};
    if (::fstat(fd, &now) != 0) {
        return false;
    }
    mode_t mode = old.Mode;
    if (now.st_uid != old.Owner) {
        mode &= ~static_cast<mode_t>(S_ISUID);
    }
    if (now.st_gid != old.Group) {
        mode &= ~static_cast<mode_t>(S_ISGID);
    }
    // After the owner: a change of owner clears the set-user and set-group bits.
    return ::fchmod(fd, mode) == 0;
}

bool ApplyOwnerAndMode(int fd, const TOwnerAndMode& old, const TOwnerAndMode& now, mode_t newMode) {
    if (old.Known && (old.Owner != now.Owner || old.Group != now.Group)) {
        return ApplyOwnerAndMode(fd, old);
    }
    const mode_t wanted = old.Known ? old.Mode : newMode;
    return wanted == now.Mode || ::fchmod(fd, wanted) == 0;
}

} // namespace qv
