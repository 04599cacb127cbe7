// What a file written in the place of another one takes over from it: owner, group and
// permission bits. The new file is private (0600) while it is written and gets these only once
// it is complete.
#pragma once

#include <string>
#include <sys/types.h>

namespace qv {

#ifdef _WIN32
// Windows has no owners of this kind: of the mode only the write bits count, which stand for
// the read-only attribute.
using uid_t = unsigned;
using gid_t = unsigned;
#endif

struct TOwnerAndMode {
    bool Known = false; // false when nothing stood at the path
    uid_t Owner = 0;
    gid_t Group = 0;
    mode_t Mode = 0; // permission bits with set-user, set-group and sticky
};

// Of the file at path, links followed.
TOwnerAndMode OwnerAndModeOf(const std::string& path);

// Gives the open file the owner, group and mode of old, the owner and group only where the
// system allows it (as root, or a group the user is in). A set-user or set-group bit is kept only
// when the owner or group it speaks for could be kept too. Without old, the file gets the mode
// that a file newly created by the user gets (0666 less the umask).
bool ApplyOwnerAndMode(int fd, const TOwnerAndMode& old);
#ifndef _WIN32
// The same for a file that has now's owner, group and mode, with newMode the mode of a file
// newly created by the user: only what differs is changed.
bool ApplyOwnerAndMode(int fd, const TOwnerAndMode& old, const TOwnerAndMode& now, mode_t newMode);
// The mode that a file newly created by the user gets (0666 less the umask).
mode_t NewFileMode();
#endif

} // namespace qv
