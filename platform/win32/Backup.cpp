// The Windows side of the backup: the same steps, with hard links of NTFS and renames written
// through. Windows has no exchange of two names, so undo takes the three-step way.
#include "platform/Backup.h"

#include "platform/BinaryFile.h"
#include "platform/Folders.h"
#include "platform/OwnerAndMode.h"
#include "platform/Paths.h"
#include "platform/ReplacingFile.h"
#include "platform/win32/WinFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

namespace qv {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view BackupSuffix = ".bak";

bool Rename(const std::string& from, const std::string& to) {
    return ::MoveFileExW(win::Wide(from).c_str(), win::Wide(to).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool HardLink(const std::string& file, const std::string& link) {
    return ::CreateHardLinkW(win::Wide(link).c_str(), win::Wide(file).c_str(), nullptr) != 0;
}

void Remove(const std::string& path) {
    ::DeleteFileW(win::Wide(path).c_str());
}

// A copy of source at target, created private, given source's owner and mode once complete.
bool CopyWithOwner(const std::string& source, const std::string& target) {
    TBinaryFile in;
    TBinaryFile out;
    if (!in.OpenRead(source)) {
        return false;
    }
    std::int64_t left = in.Size();
    if (left < 0 || !out.CreateNew(target)) {
        return false;
    }
    std::vector<std::uint8_t> buffer(TBinaryFile::DefaultBufferSize);
    bool ok = true;
    while (ok && left > 0) {
        const std::size_t piece =
            static_cast<std::size_t>(std::min<std::int64_t>(left, std::ssize(buffer)));
        ok = in.Read(buffer.data(), piece) && out.Write(buffer.data(), piece);
        left -= static_cast<std::int64_t>(piece);
    }
    ok = ok && ApplyOwnerAndMode(out.Descriptor(), OwnerAndModeOf(source)) && out.Sync();
    ok = out.Close() && ok;
    if (!ok) {
        Remove(target);
    }
    return ok;
}

} // namespace

std::string ReplacedFileOf(const std::string& path) {
    std::error_code ec;
    if (fs::is_symlink(PathOf(path), ec)) {
        const fs::path target = fs::canonical(PathOf(path), ec);
        if (!ec) {
            return TextOf(target);
        }
    }
    return path;
}

std::string BackupPathOf(const std::string& path) {
    return ReplacedFileOf(path) + std::string(BackupSuffix);
}

void RemoveStaleBackupLinks(const std::string& path) {
    const std::string backup = BackupPathOf(path);
    const std::string mark = FileNameOf(backup) + ".qvnew-";
    std::error_code ec;
    // The caller holds the archive's lock for a rewrite, which on Windows stays on one lock
    // file over every replacement: no other command is half way through a backup of it now,
    // so every second name found is a leftover.
    for (fs::directory_iterator it(PathOf(FolderOf(backup)), ec), end; !ec && it != end;
         it.increment(ec)) {
        const std::string name = TextOf(it->path().filename());
        std::error_code kindError;
        if (name.rfind(mark, 0) != 0 || !fs::is_regular_file(it->symlink_status(kindError)) ||
            kindError) {
            continue;
        }
        Remove(FolderPrefix(FolderOf(backup)) + name);
    }
}

std::string LinkForBackup(const std::string& path) {
    const std::string file = ReplacedFileOf(path);
    const std::string backup = file + std::string(BackupSuffix);
    RemoveStaleBackupLinks(path);
    const std::string link = TReplacingFile::TemporaryName(backup, 0);
    if (!HardLink(file, link) && !CopyWithOwner(file, link)) {
        return {};
    }
    return link;
}

bool PutBackupInPlace(const std::string& link, const std::string& path) {
    const std::string backup = BackupPathOf(path);
    if (!Rename(link, backup)) {
        Remove(link);
        return false;
    }
    SyncFolderOf(backup);
    return true;
}

bool HasBackup(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(fs::symlink_status(PathOf(BackupPathOf(path)), ec)) && !ec;
}

bool SwapWithBackup(const std::string& path) {
    const std::string file = ReplacedFileOf(path);
    const std::string backup = file + std::string(BackupSuffix);
    // The file gets a second name, the backup takes the file's name (the
    // name is never missing), and that second name becomes the backup.
    const std::string temporary = TReplacingFile::TemporaryName(backup, 0);
    if (!HardLink(file, temporary)) {
        return false;
    }
    if (!Rename(backup, file)) {
        Remove(temporary);
        return false;
    }
    return Rename(temporary, backup);
}

} // namespace qv
