// The Windows side of the replacing files: the files of the folder are reached by path under
// the folder's handle (which keeps the folder where it is); a rename is MoveFileExW, written
// through, over a target that nobody holds open (an open file cannot be renamed over: the rename
// then fails and the target stays as it was).
#include "platform/ReplacingFiles.h"

#include "platform/Folders.h"
#include "platform/OwnerAndMode.h"
#include "platform/Paths.h"
#include "platform/win32/WinFiles.h"

#include <cerrno>
#include <string_view>

namespace qv {

namespace {

std::string PathIn(const TFolderHandle& folder, const std::string& name) {
    return FolderPrefix(folder.Path().empty() ? "." : folder.Path()) + name;
}

// What stands at name in the folder, never through a link.
struct TStanding {
    bool Exists = false;
    bool IsLink = false;
    bool IsFile = false;
    unsigned long Links = 0;
};

TStanding StandingAt(const TFolderHandle& folder, const std::string& name) {
    TStanding standing;
    const HANDLE handle =
        win::OpenHandle(PathIn(folder, name), FILE_READ_ATTRIBUTES, OPEN_EXISTING,
                        FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS);
    const win::TFileInfo info = win::InfoOf(handle);
    if (handle != INVALID_HANDLE_VALUE) {
        ::CloseHandle(handle);
    }
    standing.Exists = info.Known || folder.Exists(name);
    standing.IsLink = info.Known && (info.Attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    standing.IsFile =
        info.Known &&
        (info.Attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    standing.Links = info.Links;
    return standing;
}

// True when another program holds the file at path open without leave to delete it: then
// nothing can be renamed over it, so nothing is begun. One who opens it later still makes the
// rename fail, and the target stays as it was.
bool HeldAgainstReplacement(const std::string& path) {
    const HANDLE handle = win::OpenHandle(path, DELETE, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) {
        return ::GetLastError() == ERROR_SHARING_VIOLATION;
    }
    ::CloseHandle(handle);
    return false;
}

} // namespace

// Syncs the content of the file at name (a temporary file of this program's, one name).
int TReplacingFiles::SyncFile(const TFolderHandle& folder, const std::string& name) {
    const HANDLE handle = win::OpenHandle(PathIn(folder, name), GENERIC_WRITE, OPEN_EXISTING,
                                          FILE_FLAG_OPEN_REPARSE_POINT);
    if (handle == INVALID_HANDLE_VALUE) {
        return EIO;
    }
    const bool synced = ::FlushFileBuffers(handle) != 0;
    return ::CloseHandle(handle) != 0 && synced ? 0 : EIO;
}

bool TReplacingFiles::IsSoleFile(const TFolderHandle& folder, const std::string& name) {
    const TStanding at = StandingAt(folder, name);
    return at.IsFile && at.Links == 1;
}

bool TReplacingFiles::RefusesReplacement(const std::string& name) {
    const TStanding at = StandingAt(Folder, name);
    // Replacing by rename would get past a file's read-only mark; writing it in place would not.
    // In a user's folder, a folder of the name is no file to replace.
    const std::string path = PathIn(Folder, name);
    if (at.Exists && Protected != TFileIdentity{} && IdentityOf(path) == Protected) {
        return true;
    }
    return at.Exists && !at.IsLink &&
           ((at.IsFile && IsWriteProtected(path)) ||
            (Kind == EFolder::Users && (!at.IsFile || at.Links > 1)) ||
            HeldAgainstReplacement(path));
}

bool TReplacingFiles::TakeOver(TBinaryFile& out) {
    // A link that is replaced itself hands nothing on.
    const TStanding at = StandingAt(Folder, Current);
    const TOwnerAndMode old =
        at.Exists && !at.IsLink ? OwnerAndModeOf(PathIn(Folder, Current)) : TOwnerAndMode{};
    return ApplyOwnerAndMode(out.Descriptor(), old);
}

// The file is synced by name in Commit: a second handle held open would keep it from being
// renamed.
TFileDescriptor TReplacingFiles::KeepForSync(TBinaryFile& /*out*/) {
    return {};
}

} // namespace qv
