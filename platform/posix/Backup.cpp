// The POSIX side of the backup: renames and links of the file system, an exchange of two names
// where the system has one (renameat2), the flock of a running command, and the look at what
// stands at the backup's name (its owner, its names, the sticky folder).
#include "platform/Backup.h"
#include "platform/BackupCalls.h"
#include "platform/FileDescriptor.h"

#include "platform/Folders.h"
#include "platform/RegularFile.h"

#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv {

namespace fs = std::filesystem;

namespace backup {

void RenameOver(const fs::path& from, const fs::path& to, std::error_code& ec) {
    fs::rename(from, to, ec);
}

void HardLink(const fs::path& file, const fs::path& link, std::error_code& ec) {
    fs::create_hard_link(file, link, ec);
}

bool LockedByAnother(const std::string& path) {
    const TFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.IsOpen()) {
        return true; // not to be touched
    }
    return ::flock(fd.Get(), LOCK_EX | LOCK_NB) != 0;
}

// An open file never stands in the way of a rename here.
bool HeldAgainstRename(const std::string&) {
    return false;
}

void CopyTimes(int from, int to) {
    struct stat info {};
    if (::fstat(from, &info) == 0) {
        const timespec times[2] = {info.st_atim, info.st_mtim};
        ::futimens(to, times);
    }
}

EExchange ExchangeWithBackup(const std::string& file, const std::string& backup,
                             const TFileIdentity& identity) {
#ifdef RENAME_EXCHANGE
    if (::renameat2(AT_FDCWD, backup.c_str(), AT_FDCWD, file.c_str(), RENAME_EXCHANGE) == 0) {
        // Another file that took the backup's name after the check goes back where it was.
        if (IdentityOf(file) != identity) {
            ::renameat2(AT_FDCWD, backup.c_str(), AT_FDCWD, file.c_str(), RENAME_EXCHANGE);
            return EExchange::Failed;
        }
        SyncFolderOf(file);
        return EExchange::Done;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return EExchange::Failed;
    }
#else
    (void)file;
    (void)backup;
    (void)identity;
#endif
    return EExchange::Unsupported;
}

} // namespace backup

bool BackupPlaceFree(const std::string& path) {
    const std::string backup = BackupPathOf(path);
    struct stat info {};
    if (::lstat(backup.c_str(), &info) != 0) {
        return errno == ENOENT;
    }
    if (S_ISDIR(info.st_mode)) {
        return false;
    }
    std::string folder = fs::path(backup).parent_path().string();
    struct stat folderInfo {};
    if (::stat(folder.empty() ? "." : folder.c_str(), &folderInfo) != 0) {
        return false;
    }
    // In a sticky folder only the file's owner, the folder's owner and root may replace it.
    const uid_t user = ::geteuid();
    return (folderInfo.st_mode & S_ISVTX) == 0 || user == 0 || info.st_uid == user ||
           folderInfo.st_uid == user;
}

EBackupKind OpenBackup(const std::string& path, TBinaryFile& file, TFileIdentity& identity) {
    const std::string backup = BackupPathOf(path);
    struct stat info {};
    if (::lstat(backup.c_str(), &info) != 0) {
        return errno == ENOENT ? EBackupKind::None : EBackupKind::NotABackup;
    }
    TFileDescriptor owned(::open(backup.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!owned.IsOpen()) {
        return EBackupKind::NotABackup;
    }
    const int fd = owned.Get();
    struct stat archive {};
    const bool archiveKnown = ::stat(ReplacedFileOf(path).c_str(), &archive) == 0;
    EBackupKind kind = EBackupKind::Acceptable;
    if (::fstat(fd, &info) != 0 || !IsRegularFile(fd)) {
        kind = EBackupKind::NotABackup;
    } else if (archiveKnown && info.st_dev == archive.st_dev && info.st_ino == archive.st_ino) {
        kind = EBackupKind::None; // the archive's own second name backs nothing up
    } else if (info.st_nlink != 1 ||
               (info.st_uid != ::geteuid() && (!archiveKnown || info.st_uid != archive.st_uid))) {
        kind = EBackupKind::NotABackup;
    }
    if (kind != EBackupKind::Acceptable) {
        return kind;
    }
    identity.Device = static_cast<std::uint64_t>(info.st_dev);
    identity.Node = static_cast<std::uint64_t>(info.st_ino);
    // Reads never block on a regular file; the flag only kept the open from waiting.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.Adopt(owned.Release(), false)) {
        return EBackupKind::NotABackup;
    }
    return EBackupKind::Acceptable;
}

} // namespace qv
