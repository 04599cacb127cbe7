/*
 * Keeps a folder open and works on its entries by name relative to that descriptor, so renaming
 * the folder does not redirect later calls. OpenPrivate makes or accepts a folder, locks it, and
 * stores the descriptor and path only once everything has succeeded. Creating, renaming, removing
 * and listing entries go through that descriptor and need it to be open.
 */
#include "platform/FolderHandle.h"

#include "platform/FileLock.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qv {

namespace {

// Inode numbers are unique only within one device, so both fields must match.
bool SameNode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

TFolderHandle::TFolderHandle(TFolderHandle&& other) noexcept
    : Fd(std::move(other.Fd)), FolderPath(std::move(other.FolderPath)) {}

TFolderHandle& TFolderHandle::operator=(TFolderHandle&& other) noexcept {
    if (this != &other) {
        Fd = std::move(other.Fd);
        FolderPath = std::move(other.FolderPath);
    }
    return *this;
}

TFolderHandle::~TFolderHandle() = default;

void TFolderHandle::Close() {
    Fd.Reset();
    FolderPath.clear();
}

bool TFolderHandle::Lock(ELockMode mode, std::chrono::milliseconds wait) const {
    return Fd.IsOpen() && LockDescriptor(Fd.Get(), mode, std::chrono::steady_clock::now() + wait);
}

int TFolderHandle::OpenFolder(const std::string& path) {
    return ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Lets go of any folder held before, then makes the folder or opens the one already there. A
// folder found there must belong to the effective user and be writable by neither group nor
// others: mode 0755 passes, 0775 is Unsafe. On any result but Ready this object stays closed and
// created stays false.
TFolderHandle::EPrivate TFolderHandle::OpenPrivate(const std::string& path, bool& created,
                                                   std::chrono::milliseconds wait) {
    Close();
    created = false;
    // One deadline covers all passes and the wait for the lock, so starting again does not
    // lengthen the wait.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        bool made = false;
        if (::mkdir(path.c_str(), 0700) == 0) {
            made = true;
        } else if (errno != EEXIST) {
            return EPrivate::CannotCreate;
        }
        TFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!fd.IsOpen()) {
            struct stat there {};
            if (::lstat(path.c_str(), &there) != 0) {
                if (errno == ENOENT && std::chrono::steady_clock::now() < deadline) {
                    continue; // removed again by the command before this one
                }
                return EPrivate::CannotCreate;
            }
            // A link leads elsewhere; a file in the way is simply no folder.
            return S_ISLNK(there.st_mode) ? EPrivate::Unsafe : EPrivate::CannotCreate;
        }
        // Read from the descriptor, not the path, so the checks concern the folder that was really
        // opened.
        struct stat info {};
        if (::fstat(fd.Get(), &info) != 0) {
            return EPrivate::CannotCreate;
        }
        if (made) {
            // The umask may have taken the owner's own bits.
            ::fchmod(fd.Get(), 0700);
        } else if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
                   (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
            return EPrivate::Unsafe;
        }
        if (!LockDescriptor(fd.Get(), ELockMode::Exclusive, deadline)) {
            return EPrivate::InUse;
        }
        // The lock is on the opened folder, not on its name. The name may have been removed or
        // given to a new folder during the wait, so it must still lead to the same node.
        struct stat now {};
        if (::lstat(path.c_str(), &now) == 0 && SameNode(now, info)) {
            Fd = std::move(fd);
            FolderPath = path;
            created = made;
            return EPrivate::Ready;
        }
        // The command that held it removed it meanwhile: start again with a new one.
        if (std::chrono::steady_clock::now() >= deadline) {
            return EPrivate::InUse;
        }
    }
}

// O_EXCL makes this fail if anything stands at the name, even a dangling link. The caller owns the
// descriptor; -1 means failure.
int TFolderHandle::CreateFile(const std::string& name, mode_t mode) const {
    return ::openat(Fd.Get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    mode);
}

// Returns a descriptor the caller owns, or -1 unless the name is a regular file with exactly one
// hard link. O_NONBLOCK keeps the open from hanging on a FIFO without a writer, and is cleared
// again before the descriptor is handed over.
int TFolderHandle::OpenSoleFile(const std::string& name) const {
    TFileDescriptor fd(
        ::openat(Fd.Get(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!fd.IsOpen() || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_nlink != 1) {
        return -1;
    }
    ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    return fd.Release();
}

// Does not follow links, so a dangling link counts as existing.
bool TFolderHandle::Exists(const std::string& name) const {
    struct stat info {};
    return ::fstatat(Fd.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool TFolderHandle::Remove(const std::string& name) const {
    return ::unlinkat(Fd.Get(), name.c_str(), 0) == 0;
}

bool TFolderHandle::Rename(const std::string& from, const std::string& to) const {
    return ::renameat(Fd.Get(), from.c_str(), Fd.Get(), to.c_str()) == 0;
}

// Syncs the folder's entries, such as a finished rename; the content of the files needs its own
// sync.
bool TFolderHandle::Sync() const {
    return ::fsync(Fd.Get()) == 0;
}

std::vector<TFolderHandle::TName> TFolderHandle::Names() const {
    std::vector<TName> names;
    // Opened anew rather than duplicated: a duplicate shares its read position with Fd, so a
    // second listing would start where the first one ended.
    TFileDescriptor copy(::openat(Fd.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    DIR* folder = copy.IsOpen() ? ::fdopendir(copy.Get()) : nullptr;
    if (folder == nullptr) {
        return names;
    }
    copy.Release(); // the folder's stream owns it now
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        // The folder's listing tells the kind where the file system keeps it there.
        bool isFolder = entry->d_type == DT_DIR;
        // Some file systems leave the kind unknown. The entry itself is then asked, so a link to a
        // folder is not counted as a folder.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            isFolder = ::fstatat(Fd.Get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                       S_ISDIR(info.st_mode);
        }
        names.push_back({name, isFolder});
    }
    ::closedir(folder);
    return names;
}

} // namespace qv
