// The Windows side of the backup: renames by MoveFileExW (written through) and hard links of
// NTFS. Windows has no exchange of two names, so undo takes the three-step way; and the
// archive's lock stays on its lock file over every replacement, so no pending name is another
// running command's.
#include "platform/Backup.h"
#include "platform/BackupCalls.h"

#include "platform/Paths.h"
#include "platform/win32/WinFiles.h"

#include <filesystem>
#include <system_error>

namespace qv {

namespace fs = std::filesystem;

namespace backup {

void RenameOver(const fs::path& from, const fs::path& to, std::error_code& ec) {
    if (::MoveFileExW(from.c_str(), to.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ec.clear();
    } else {
        ec.assign(static_cast<int>(::GetLastError()), std::system_category());
    }
}

void HardLink(const fs::path& file, const fs::path& link, std::error_code& ec) {
    if (::CreateHardLinkW(link.c_str(), file.c_str(), nullptr)) {
        ec.clear();
    } else {
        ec.assign(static_cast<int>(::GetLastError()), std::system_category());
    }
}

bool LockedByAnother(const std::string&) {
    return false;
}

// Not here: the copy keeps the time it was written at.
void CopyTimes(int, int) {}

EExchange ExchangeWithBackup(const std::string&, const std::string&, const TFileIdentity&) {
    return EExchange::Unsupported;
}

} // namespace backup

bool BackupPlaceFree(const std::string& path) {
    std::error_code ec;
    return !fs::is_directory(PathOf(BackupPathOf(path)), ec);
}

EBackupKind OpenBackup(const std::string& path, TBinaryFile& file, TFileIdentity& identity) {
    const std::string backup = BackupPathOf(path);
    if (!HasBackup(path)) {
        return EBackupKind::None;
    }
    identity = IdentityOf(backup);
    return file.OpenRead(backup) ? EBackupKind::Acceptable : EBackupKind::NotABackup;
}

} // namespace qv
