// The Windows side of the replacing files: the files of the folder are reached by path under
// the folder's handle (which keeps the folder where it is); a rename is MoveFileExW, written
// through, over a target that nobody holds open (an open file cannot be renamed over: the rename
// then fails and the target stays as it was).
#include "platform/ReplacingFiles.h"

#include "platform/Folders.h"
#include "platform/OwnerAndMode.h"
#include "platform/Paths.h"
#include "platform/win32/WinFiles.h"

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
bool TReplacingFiles::SyncFile(const TFolderHandle& folder, const std::string& name) {
    const HANDLE handle = win::OpenHandle(PathIn(folder, name), GENERIC_WRITE, OPEN_EXISTING,
                                          FILE_FLAG_OPEN_REPARSE_POINT);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool synced = ::FlushFileBuffers(handle) != 0;
    return ::CloseHandle(handle) != 0 && synced;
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
        if (at.IsFile && at.Links == 1) {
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
    // Replacing by rename would get past a file's read-only mark; writing it in place would not.
    // In a user's folder, a folder of the name is no file to replace.
    const std::string path = PathIn(Folder, name);
    if (at.Exists && !at.IsLink &&
        ((at.IsFile && IsWriteProtected(path)) ||
         (Kind == EFolder::Users && (!at.IsFile || at.Links > 1)) ||
         HeldAgainstReplacement(path))) {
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
        const TOwnerAndMode old =
            at.Exists && !at.IsLink ? OwnerAndModeOf(PathIn(Folder, Current)) : TOwnerAndMode{};
        ok = ok && ApplyOwnerAndMode(out.Descriptor(), old);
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
