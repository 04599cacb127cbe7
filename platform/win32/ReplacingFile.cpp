// The Windows side of the replacing file: the rename is MoveFileExW, written through, over a
// target that nobody holds open (an open file cannot be renamed over: the rename then fails and
// the target stays as it was).
#include "platform/ReplacingFile.h"

#include "platform/Folders.h"
#include "platform/OwnerAndMode.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "platform/win32/WinFiles.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace qv {

namespace fs = std::filesystem;

namespace {

// A temporary file is named target + mark + three numbers joined by '-'.
constexpr std::string_view TemporaryMark = ".qvnew-";

std::string TemporaryNameFor(const std::string& target, unsigned attempt) {
    // Of the form that IsTemporarySuffix knows.
    static std::atomic<unsigned> counter{0};
    const auto tick = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    return target + std::string(TemporaryMark) + std::to_string(tick % 1000000007ULL) + "-" +
           std::to_string(counter++) + "-" + std::to_string(attempt);
}

// True when text is three runs of digits joined by '-', as TemporaryNameFor writes them.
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

// Removes the temporary files in folder whose targets stale accepts, all but the one named
// skipName.
void RemoveStale(const std::string& folder, const std::function<bool(const std::string&)>& stale,
                 const std::string& skipName) {
    std::error_code ec;
    const fs::path where = PathOf(folder.empty() ? "." : folder);
    for (fs::directory_iterator it(where, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = TextOf(it->path().filename());
        const std::size_t mark = name.rfind(TemporaryMark);
        if (mark == std::string::npos || mark == 0 ||
            !IsTemporarySuffix(std::string_view(name).substr(mark + TemporaryMark.size())) ||
            !stale(name.substr(0, mark)) || name == skipName) {
            continue;
        }
        std::error_code removeError;
        if (fs::is_regular_file(it->symlink_status(removeError)) && !removeError) {
            fs::remove(it->path(), removeError);
        }
    }
}

// True when another program holds the file at path open without leave to delete it: then
// nothing can be renamed over it (nor can a second name of it be removed again), so nothing is
// begun. One who opens it later still makes the rename fail, and the target stays as it was.
bool HeldAgainstReplacement(const std::string& path) {
    const HANDLE handle = win::OpenHandle(path, DELETE, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) {
        return ::GetLastError() == ERROR_SHARING_VIOLATION;
    }
    ::CloseHandle(handle);
    return false;
}

} // namespace

std::string TReplacingFile::TemporaryName(const std::string& target, unsigned attempt) {
    return TemporaryNameFor(target, attempt);
}

TReplacingFile::~TReplacingFile() {
    Abandon();
}

bool TReplacingFile::Begin(const std::string& target, bool followLinks) {
    Abandon();
    std::error_code ec;
    Target = target;
    if (followLinks && fs::is_symlink(PathOf(target), ec)) {
        Target = TextOf(fs::canonical(PathOf(target), ec));
        if (ec) {
            return false;
        }
    }
    // Replacing by rename would get past a file's read-only mark; writing it in place would not.
    if (!fs::is_symlink(PathOf(Target), ec) &&
        (IsWriteProtected(Target) || LinkCount(Target) > 1 || HeldAgainstReplacement(Target))) {
        return false;
    }
    for (unsigned attempt = 0; attempt < 16; ++attempt) {
        const std::string candidate = TemporaryNameFor(Target, attempt);
        if (Out.CreateNew(candidate)) {
            TempPath = candidate;
            return true;
        }
        if (!PathExists(candidate)) {
            break; // not a name clash: the folder refuses new files
        }
    }
    return false;
}

bool TReplacingFile::Commit(bool sync) {
    if (TempPath.empty()) {
        return false;
    }
    Stopped = false;
    std::error_code ec;
    // A link that is replaced itself hands nothing on; the file a followed link names does.
    const TOwnerAndMode old =
        fs::is_symlink(PathOf(Target), ec) ? TOwnerAndMode{} : OwnerAndModeOf(Target);
    bool ok = Out.Flush();
    ok = ok && ApplyOwnerAndMode(Out.Descriptor(), old);
    ok = ok && (sync ? Out.Sync() : true);
    ok = Out.Close() && ok;
    // The last look at the target, as close to the rename as it gets: the system has no rename
    // that happens only if the target is still a given file, so a program that writes or
    // renames the target between this check and the rename still loses its change. That
    // window is one system call wide; every slow step (writing, syncing) lies before it.
    if (ok && CheckBeforeRename && !CheckBeforeRename()) {
        Stopped = true;
        ok = false;
    }
    if (ok) {
        ok = ::MoveFileExW(win::Wide(TempPath).c_str(), win::Wide(Target).c_str(),
                           MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
    }
    if (!ok) {
        Abandon();
        return false;
    }
    TempPath.clear();
    if (sync) {
        SyncFolderOf(Target);
    }
    return true;
}

void TReplacingFile::RemoveStaleTemporaries() const {
    if (TempPath.empty()) {
        return;
    }
    const std::string name = FileNameOf(Target);
    RemoveStale(
        TextOf(PathOf(Target).parent_path()),
        [&](const std::string& targetName) { return targetName == name; }, FileNameOf(TempPath));
}

void TReplacingFile::RemoveStaleTemporaries(const std::string& folder,
                                            const std::function<bool(const std::string&)>& stale) {
    RemoveStale(folder, stale, std::string());
}

void TReplacingFile::Abandon() {
    Out.Close();
    if (!TempPath.empty()) {
        ::DeleteFileW(win::Wide(TempPath).c_str());
        TempPath.clear();
    }
}

} // namespace qv
