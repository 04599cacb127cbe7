// The Windows side of the backup: renames by MoveFileExW (written through) and hard links of
// NTFS. Windows has no exchange of two names, so undo takes the three-step way; and the
// archive's lock stays on its lock file over every replacement, so no pending name is another
// running command's.
#include "platform/Backup.h"
#include "platform/BackupCalls.h"

#include "platform/Folders.h"
#include "platform/Paths.h"
#include "platform/win32/WinFiles.h"

#include <filesystem>
#include <system_error>

namespace qv {

namespace fs = std::filesystem;

namespace backup {

void RenameOver(const fs::path& from, const fs::path& to, std::error_code& ec) {
    if (::MoveFileExW(win::WidePath(TextOf(from)).c_str(), win::WidePath(TextOf(to)).c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ec.clear();
    } else {
        ec.assign(static_cast<int>(::GetLastError()), std::system_category());
    }
}

void HardLink(const fs::path& file, const fs::path& link, std::error_code& ec) {
    if (::CreateHardLinkW(win::WidePath(TextOf(link)).c_str(), win::WidePath(TextOf(file)).c_str(),
                          nullptr)) {
        ec.clear();
    } else {
        ec.assign(static_cast<int>(::GetLastError()), std::system_category());
    }
}

bool LockedByAnother(const std::string&) {
    return false;
}

bool HeldAgainstRename(const std::string& path) {
    const HANDLE handle = win::OpenHandle(path, DELETE, OPEN_EXISTING);
    if (handle == INVALID_HANDLE_VALUE) {
        return ::GetLastError() == ERROR_SHARING_VIOLATION;
    }
    ::CloseHandle(handle);
    return false;
}

// Not here: the copy keeps the time it was written at.
void CopyTimes(int, int) {}

EExchange ExchangeWithBackup(const std::string&, const std::string&, const TFileIdentity&) {
    return EExchange::Unsupported;
}

} // namespace backup

bool BackupPlaceFree(const std::string& path) {
    return !FolderExists(BackupPathOf(path));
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
