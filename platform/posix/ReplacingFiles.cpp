// The POSIX side of the replacing files: what stands at a name, looked at relative to the
// folder's handle and never through a link, and what a new file takes over from the one it
// replaces.
#include "platform/ReplacingFiles.h"

#include "platform/OwnerAndMode.h"

#include <cerrno>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace {

// What stands at name in the folder, never through a link.
struct TStanding {
    bool Exists = false;
    bool IsLink = false;
    struct stat Info {};
};

TStanding StandingAt(const TFolderHandle& folder, const std::string& name) {
    TStanding standing;
    standing.Exists =
        ::fstatat(folder.Descriptor(), name.c_str(), &standing.Info, AT_SYMLINK_NOFOLLOW) == 0;
    standing.IsLink = standing.Exists && S_ISLNK(standing.Info.st_mode);
    return standing;
}

// Replacing by rename would get past a file's read-only mark; writing it in place would not.
// The mark counts for every user, and a user who may not write the file does not replace it
// either, even where the folder would let them rename another file over it.
bool IsWriteProtected(const TFolderHandle& folder, const std::string& name, const TStanding& at) {
    return S_ISREG(at.Info.st_mode) &&
           ((at.Info.st_mode & S_IWUSR) == 0 ||
            ::faccessat(folder.Descriptor(), name.c_str(), W_OK, AT_EACCESS) != 0);
}

} // namespace

// Syncs the content of the file at name (a temporary file of this program's, one name).
int TReplacingFiles::SyncFile(const TFolderHandle& folder, const std::string& name) {
    const int fd = folder.OpenSoleFile(name);
    if (fd < 0) {
        return errno != 0 ? errno : EIO;
    }
    const int synced = ::fsync(fd) == 0 ? 0 : errno;
    const int closed = ::close(fd) == 0 ? 0 : errno;
    return synced != 0 ? synced : closed;
}

bool TReplacingFiles::IsSoleFile(const TFolderHandle& folder, const std::string& name) {
    const TStanding at = StandingAt(folder, name);
    return at.Exists && S_ISREG(at.Info.st_mode) && at.Info.st_nlink == 1;
}

bool TReplacingFiles::RefusesReplacement(const std::string& name) const {
    const TStanding at = StandingAt(Folder, name);
    return at.Exists && !at.IsLink &&
           (IsWriteProtected(Folder, name, at) || (Kind == EFolder::Users && at.Info.st_nlink > 1));
}

bool TReplacingFiles::TakeOver(TBinaryFile& out) const {
    // A link that is replaced itself hands nothing on.
    const TStanding at = StandingAt(Folder, Current);
    TOwnerAndMode old;
    if (at.Exists && !at.IsLink) {
        old = {true, at.Info.st_uid, at.Info.st_gid, static_cast<mode_t>(at.Info.st_mode & 07777)};
    }
    bool ok = ApplyOwnerAndMode(out.Descriptor(), old);
#ifdef __linux__
    // The disk starts on this file while the next ones are written; Commit() waits.
    ok = ok && ::sync_file_range(out.Descriptor(), 0, 0, SYNC_FILE_RANGE_WRITE) == 0;
#endif
    return ok;
}

} // namespace qv
