/*
 * Keeps the file that a rewrite replaces under a second name beside it, and exchanges the two for
 * an undo. LinkForBackup names the present file, the caller then replaces the path, and
 * PutBackupInPlace renames that name over the backup. The paths are resolved through
 * ReplacedFileOf, so a symbolic link leads to the folder of its target.
 */
#include "platform/Backup.h"

#include "platform/BinaryFile.h"
#include "platform/Folders.h"
#include "platform/OwnerAndMode.h"
#include "platform/ReplacingFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace qv {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view BackupSuffix = ".bak";

// A copy of source at target, created private, given source's owner and mode once complete.
bool CopyWithOwner(const std::string& source, const std::string& target) {
    TBinaryFile in;
    TBinaryFile out;
    if (!in.OpenRead(source)) {
        return false;
    }
    std::int64_t left = in.Size();
    // When target cannot be created, the return comes before the clean-up below, so whatever
    // stands there is left alone.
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
    // Close stands first so that it runs after a failure too; its own failure also makes the copy
    // fail and be removed.
    ok = out.Close() && ok;
    if (!ok) {
        std::error_code ec;
        fs::remove(target, ec);
    }
    return ok;
}

} // namespace

// A rename over a symbolic link would replace the link instead of the file behind it. A link that
// cannot be resolved, such as a dangling one, gives path itself.
std::string ReplacedFileOf(const std::string& path) {
    std::error_code ec;
    if (fs::is_symlink(path, ec)) {
        const fs::path target = fs::canonical(path, ec);
        if (!ec) {
            return target.string();
        }
    }
    return path;
}

std::string BackupPathOf(const std::string& path) {
    return ReplacedFileOf(path) + std::string(BackupSuffix);
}

void RemoveStaleBackupLinks(const std::string& path) {
    const std::string backup = BackupPathOf(path);
    const fs::path folder = fs::path(backup).parent_path();
    const std::string mark = fs::path(backup).filename().string() + ".qvnew-";
    std::error_code ec;
    // A bare file name has an empty parent, which stands for the current folder. A folder that
    // cannot be read ends the loop quietly.
    for (fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code kindError;
        // symlink_status does not follow links, so a symbolic link that bears the mark is passed
        // over.
        if (name.rfind(mark, 0) != 0 || !fs::is_regular_file(it->symlink_status(kindError)) ||
            kindError) {
            continue;
        }
        // A second name of the archive itself, which the caller holds locked, is a leftover.
        std::error_code sameError;
        const bool ofTheArchive = fs::equivalent(it->path(), ReplacedFileOf(path), sameError);
#ifndef _WIN32
        // A second name that a running command made of the archive it replaced is one of a
        // file that it holds locked: that one is no leftover.
        const int fd = ::open(it->path().c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // The archive's own second name must skip the lock test: the caller's lock, held through
        // another descriptor, would make flock fail and keep the leftover. Closing fd gives up the
        // lock that the test took.
        const bool free = ofTheArchive || ::flock(fd, LOCK_EX | LOCK_NB) == 0;
        ::close(fd);
        if (!free) {
            continue;
        }
#else
        (void)ofTheArchive;
#endif
        std::error_code removeError;
        fs::remove(it->path(), removeError);
    }
}

std::string LinkForBackup(const std::string& path) {
    const std::string file = ReplacedFileOf(path);
    const std::string backup = file + std::string(BackupSuffix);
    // This has to come before the new link is made, since that link is a second name of the
    // archive and would be removed as a leftover.
    RemoveStaleBackupLinks(path);
    const std::string link = TReplacingFile::TemporaryName(backup, 0);
    std::error_code ec;
    fs::create_hard_link(file, link, ec);
    // A hard link keeps the old contents reachable once path is renamed over. When it cannot be
    // made, for whatever reason, a full copy takes its place.
    if (ec && !CopyWithOwner(file, link)) {
        return {};
    }
    return link;
}

bool PutBackupInPlace(const std::string& link, const std::string& path) {
    const std::string backup = BackupPathOf(path);
    std::error_code ec;
    fs::rename(link, backup, ec);
    if (ec) {
        // After a failed rename an older backup is still in place, and only the pending name goes.
        fs::remove(link, ec);
        return false;
    }
    SyncFolderOf(backup);
    return true;
}

bool HasBackup(const std::string& path) {
    std::error_code ec;
    // A symbolic link at the backup's path does not count, even when it leads to a regular file.
    return fs::is_regular_file(fs::symlink_status(BackupPathOf(path), ec)) && !ec;
}

bool SwapWithBackup(const std::string& path) {
    const std::string file = ReplacedFileOf(path);
    const std::string backup = file + std::string(BackupSuffix);
#ifdef RENAME_EXCHANGE
    if (::renameat2(AT_FDCWD, backup.c_str(), AT_FDCWD, file.c_str(), RENAME_EXCHANGE) == 0) {
        SyncFolderOf(file);
        return true;
    }
    // These errors mean that the exchange is not supported here, so the steps below are tried. On
    // another one, such as ENOENT when there is no backup, neither name has changed.
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) {
        return false;
    }
#endif
    // Without an exchange: the file gets a second name, the backup takes the file's name (the
    // name is never missing), and that second name becomes the backup.
    const std::string temporary = TReplacingFile::TemporaryName(backup, 0);
    std::error_code ec;
    fs::create_hard_link(file, temporary, ec);
    if (ec) {
        return false;
    }
    // With new contents in file and old in backup, temporary now also names the new. This rename
    // makes file the old, and the next makes backup the new.
    fs::rename(backup, file, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return false;
    }
    fs::rename(temporary, backup, ec);
    SyncFolderOf(file);
    return !ec;
}

} // namespace qv
