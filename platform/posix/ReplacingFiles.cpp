// The POSIX side of the replacing files: what stands at a name, looked at relative to the
// folder's handle and never through a link, and what a new file takes over from the one it
// replaces.
#include "platform/ReplacingFiles.h"

#include "platform/OwnerAndMode.h"

#include <cerrno>
#include <cstdint>
#include <string_view>

#include <fcntl.h>
#include <sys/resource.h>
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
// either, even where the folder would let them rename another file over it. The owner's own
// write bit answers for the owner; anyone else asks the system.
bool IsWriteProtected(const TFolderHandle& folder, const std::string& name, const TStanding& at) {
    return S_ISREG(at.Info.st_mode) &&
           ((at.Info.st_mode & S_IWUSR) == 0 ||
            (at.Info.st_uid != ::geteuid() &&
             ::faccessat(folder.Descriptor(), name.c_str(), W_OK, AT_EACCESS) != 0));
}

// True when what stands at name, or what a link there leads to, is the file protected.
bool IsProtected(const TFolderHandle& folder, const std::string& name, const TStanding& at,
                 const TFileIdentity& protectedFile) {
    if (protectedFile == TFileIdentity{}) {
        return false;
    }
    struct stat target = at.Info;
    if (at.IsLink && ::fstatat(folder.Descriptor(), name.c_str(), &target, 0) != 0) {
        return false;
    }
    return static_cast<std::uint64_t>(target.st_dev) == protectedFile.Device &&
           static_cast<std::uint64_t>(target.st_ino) == protectedFile.Node;
}

TOwnerAndMode OwnerAndModeOf(const struct stat& info) {
    return {true, info.st_uid, info.st_gid, static_cast<mode_t>(info.st_mode & 07777)};
}

} // namespace

// Syncs the content of the file at name (a temporary file of this program's, one name).
int TReplacingFiles::SyncFile(const TFolderHandle& folder, const std::string& name) {
    const TFileDescriptor fd(folder.OpenSoleFile(name));
    if (!fd.IsOpen()) {
        return errno != 0 ? errno : EIO;
    }
    return fd.Sync();
}

bool TReplacingFiles::IsSoleFile(const TFolderHandle& folder, const std::string& name) {
    const TStanding at = StandingAt(folder, name);
    return at.Exists && S_ISREG(at.Info.st_mode) && at.Info.st_nlink == 1;
}

bool TReplacingFiles::RefusesReplacement(const std::string& name) {
    const TStanding at = StandingAt(Folder, name);
    // A link that is replaced itself hands nothing on.
    Old = at.Exists && !at.IsLink ? OwnerAndModeOf(at.Info) : TOwnerAndMode{};
    return at.Exists && (IsProtected(Folder, name, at, Protected) ||
                         (!at.IsLink && (IsWriteProtected(Folder, name, at) ||
                                         (Kind == EFolder::Users && at.Info.st_nlink > 1))));
}

bool TReplacingFiles::TakeOver(TBinaryFile& out) {
    struct stat now {};
    if (::fstat(out.Descriptor(), &now) != 0) {
        return false;
    }
    if (NewMode < 0) {
        NewMode = static_cast<int>(NewFileMode());
    }
    return ApplyOwnerAndMode(out.Descriptor(), Old, OwnerAndModeOf(now),
                             static_cast<mode_t>(NewMode));
}

TFileDescriptor TReplacingFiles::KeepForSync(TBinaryFile& out) {
    // With the syncs by name that run at once, half of what the process may hold open; the rest
    // is left to everything else.
    if (!KeepAtMost) {
        struct rlimit limit {};
        const std::size_t half =
            ::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY
                ? static_cast<std::size_t>(limit.rlim_cur / 2)
                : std::size_t{1024};
        KeepAtMost = half > SyncsAtATime ? half - SyncsAtATime : 0;
    }
    if (KeptCount >= *KeepAtMost) {
        return {};
    }
    TFileDescriptor kept(::fcntl(out.Descriptor(), F_DUPFD_CLOEXEC, 0));
    KeptCount += kept.IsOpen() ? 1 : 0;
    return kept;
}

} // namespace qv
