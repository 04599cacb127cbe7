// The Windows side of the replacing files: the files of the folder are reached by path under
// the folder's handle (which keeps the folder where it is); a rename is MoveFileExW, written
// through, over a target that nobody holds open (an open file cannot be renamed over: the rename
// then fails and the target stays as it was).
#include "platform/ReplacingFiles.h"

#include "platform/Folders.h"
#include "platform/OwnerAndMode.h"
#include "platform/Paths.h"
#include "platform/win32/WinFiles.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string_view>
#include <system_error>
#include <thread>

namespace qv {

namespace {

// A temporary file is named target + mark + three numbers joined by '-'.
constexpr std::string_view TemporaryMark = ".qvnew-";

// True when text is three runs of digits joined by '-', as TemporaryName writes them.
bool IsTemporarySuffix(std::string_view text) {
    int runs = 0;
    std::size_t digits = 0;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '-' && digits > 0 && runs < 2) {
            ++runs;
            digits = 0;
        } else {
            return false;
        }
    }
    return runs == 2 && digits > 0;
}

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

// Syncs the content of the file at name (a temporary file of this program's, one name).
bool SyncFile(const TFolderHandle& folder, const std::string& name) {
    const HANDLE handle = win::OpenHandle(PathIn(folder, name), GENERIC_WRITE, OPEN_EXISTING,
                                          FILE_FLAG_OPEN_REPARSE_POINT);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const bool synced = ::FlushFileBuffers(handle) != 0;
    return ::CloseHandle(handle) != 0 && synced;
}

// Syncs run this many at a time: a file system that keeps a journal commits the syncs that wait
// together in one go, where one after the other each would wait for a commit of its own.
constexpr std::size_t SyncsAtATime = 32;

// Syncs each file of names; synced tells which ones were.
std::vector<char> SyncEach(const TFolderHandle& folder, const std::vector<std::string>& names) {
    std::vector<char> synced(names.size(), 0);
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i = next++; i < names.size(); i = next++) {
            synced[i] = SyncFile(folder, names[i]) ? 1 : 0;
        }
    };
    std::vector<std::thread> helpers;
    const std::size_t count = std::min(SyncsAtATime, names.size()) - (names.empty() ? 0 : 1);
    for (std::size_t k = 0; k < count; ++k) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break; // fewer at a time, then
        }
    }
    work();
    for (std::thread& helper : helpers) {
        helper.join();
    }
    return synced;
}

} // namespace

std::string TReplacingFiles::TemporaryName(const std::string& target, unsigned attempt) {
    // Of the form that IsTemporarySuffix knows.
    static std::atomic<unsigned> counter{0};
    const auto tick = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    return target + std::string(TemporaryMark) + std::to_string(tick % 1000000007ULL) + "-" +
           std::to_string(counter++) + "-" + std::to_string(attempt);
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

TReplacingFiles::~TReplacingFiles() {
    Abandon();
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

void TReplacingFiles::Drop(TBinaryFile& out) {
    out.Close();
    if (!CurrentTemporary.empty()) {
        Folder.Remove(CurrentTemporary);
    }
    Current.clear();
    CurrentTemporary.clear();
}

void TReplacingFiles::Abandon() {
    if (!CurrentTemporary.empty()) {
        Folder.Remove(CurrentTemporary);
        Current.clear();
        CurrentTemporary.clear();
    }
    for (const TFile& file : Finished) {
        Folder.Remove(file.Temporary);
    }
    Finished.clear();
}

void TReplacingFiles::Forget() {
    Current.clear();
    CurrentTemporary.clear();
    Finished.clear();
}

TReplacingFiles::TCommitted TReplacingFiles::Commit(const std::function<bool()>& check,
                                                    const std::function<bool()>& stop) {
    TCommitted result;
    std::vector<TFile> ready;
    ready.reserve(Finished.size());
    // A power cut after a rename keeps the new name: the content under it must be on the disk
    // before, for a new file as for one that replaces another.
    std::vector<char> synced(Finished.size(), 1);
    if (Kind == EFolder::Users) {
        std::vector<std::string> names;
        names.reserve(Finished.size());
        for (const TFile& file : Finished) {
            names.push_back(file.Temporary);
        }
        synced = SyncEach(Folder, names);
    }
    for (std::size_t i = 0; i < Finished.size(); ++i) {
        if (synced[i] != 0) {
            ready.push_back(Finished[i]);
        } else {
            Folder.Remove(Finished[i].Temporary);
            result.Failed.push_back(Finished[i].Name);
        }
    }
    Finished.clear();
    // The last look before the renames, as close to them as it gets: every slow step (writing,
    // syncing) lies before it.
    if (check && !check()) {
        for (const TFile& file : ready) {
            Folder.Remove(file.Temporary);
        }
        result.Stopped = true;
        return result;
    }
    bool renamed = false;
    for (const TFile& file : ready) {
        if (stop && stop()) {
            result.Cancelled = true;
            break;
        }
        if (file.Temporary == file.Name) {
            continue; // made in place
        }
        if (Folder.Rename(file.Temporary, file.Name)) {
            renamed = true;
        } else {
            Folder.Remove(file.Temporary);
            result.Failed.push_back(file.Name);
        }
    }
    if (renamed && Kind == EFolder::Users) {
        Folder.Sync();
    }
    return result;
}

} // namespace qv
