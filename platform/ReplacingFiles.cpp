#include "platform/ReplacingFiles.h"

#include "platform/OwnerAndMode.h"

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
bool TReplacingFiles::SyncFile(const TFolderHandle& folder, const std::string& name) {
    const int fd = folder.OpenSoleFile(name);
    if (fd < 0) {
        return false;
    }
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && synced;
}

void TReplacingFiles::RemoveStale(const TFolderHandle& folder,
                                  const std::function<bool(const std::string&)>& stale,
                                  const std::string& keep) {
    for (const TFolderHandle::TName& entry : folder.Names()) {
        const std::string& name = entry.Name;
        const std::size_t mark = name.rfind(TemporaryMark);
        if (entry.IsFolder || mark == std::string::npos || mark == 0 ||
            !IsTemporarySuffix(std::string_view(name).substr(mark + TemporaryMark.size())) ||
            name == keep || !stale(name.substr(0, mark))) {
            continue;
        }
        // A second name is another's file (or a backup's link): only this program's own
        // temporary files, plain and with one name, go.
        const TStanding at = StandingAt(folder, name);
        if (at.Exists && S_ISREG(at.Info.st_mode) && at.Info.st_nlink == 1) {
            folder.Remove(name);
        }
    }
}

bool TReplacingFiles::Start(const std::string& name, TBinaryFile& out) {
    Drop(out);
    // The private folder was checked when it was opened and nobody sees its files before the
    // rebuild: a name that is not there yet is made in place, as a new file.
    if (Kind == EFolder::Own && out.Adopt(Folder.CreateFile(name), true)) {
        Current = name;
        CurrentTemporary = name;
        return true;
    }
    const TStanding at = StandingAt(Folder, name);
    if (at.Exists && !at.IsLink &&
        (IsWriteProtected(Folder, name, at) || (Kind == EFolder::Users && at.Info.st_nlink > 1))) {
        return false;
    }
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        const std::string candidate = TemporaryName(name, attempt);
        if (out.Adopt(Folder.CreateFile(candidate), true)) {
            Current = name;
            CurrentTemporary = candidate;
            return true;
        }
        if (!Folder.Exists(candidate)) {
            break; // not a name clash: the folder refuses new files
        }
    }
    return false;
}

bool TReplacingFiles::Finish(TBinaryFile& out) {
    if (CurrentTemporary.empty()) {
        return false;
    }
    bool ok = out.Flush();
    if (Kind == EFolder::Users) {
        // A link that is replaced itself hands nothing on.
        const TStanding at = StandingAt(Folder, Current);
        TOwnerAndMode old;
        if (at.Exists && !at.IsLink) {
            old = {true, at.Info.st_uid, at.Info.st_gid,
                   static_cast<mode_t>(at.Info.st_mode & 07777)};
        }
        ok = ok && ApplyOwnerAndMode(out.Descriptor(), old);
#ifdef __linux__
        // The disk starts on this file while the next ones are written; Commit() waits.
        ok = ok && ::sync_file_range(out.Descriptor(), 0, 0, SYNC_FILE_RANGE_WRITE) == 0;
#endif
    }
    ok = out.Close() && ok;
    if (!ok) {
        Drop(out);
        return false;
    }
    Finished.push_back({CurrentTemporary, Current});
    Current.clear();
    CurrentTemporary.clear();
    return true;
}

} // namespace qv
