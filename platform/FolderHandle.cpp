/*
 * Keeps a folder open as a descriptor and reaches its files through the *at calls, so the path is
 * resolved only while opening. Open takes whatever folder the path leads to, while OpenPrivate
 * makes or checks the folder, locks it and then confirms that the path still names it. The other
 * methods need one of these to have succeeded first. Closing the descriptor also releases the lock
 * taken on it.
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

bool SameNode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace

// The source is left with -1, so its destructor does not close the descriptor that now belongs
// here.
TFolderHandle::TFolderHandle(TFolderHandle&& other) noexcept
    : Fd(std::exchange(other.Fd, -1)), FolderPath(std::move(other.FolderPath)) {}

TFolderHandle& TFolderHandle::operator=(TFolderHandle&& other) noexcept {
    // Without this test a self-move would close the very folder it is meant to keep.
    if (this != &other) {
        Close();
        Fd = std::exchange(other.Fd, -1);
        FolderPath = std::move(other.FolderPath);
    }
    return *this;
}

TFolderHandle::~TFolderHandle() {
    Close();
}

void TFolderHandle::Close() {
    if (Fd >= 0) {
        ::close(Fd);
        Fd = -1;
    }
    FolderPath.clear();
}

bool TFolderHandle::Open(const std::string& path) {
    Close();
    Fd = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (Fd < 0) {
        return false;
    }
    FolderPath = path;
    return true;
}

TFolderHandle::EPrivate TFolderHandle::OpenPrivate(const std::string& path, bool& created,
                                                   std::chrono::milliseconds wait) {
    Close();
    created = false;
    // One deadline covers all rounds of the loop, so starting again does not lengthen the wait.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        bool made = false;
        if (::mkdir(path.c_str(), 0700) == 0) {
            made = true;
        } else if (errno != EEXIST) {
            return EPrivate::CannotCreate;
        }
        // With O_NOFOLLOW a link as the last component fails to open, and the lstat below then
        // tells a link from other obstacles.
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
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
        struct stat info {};
        // Owner and mode are read from the descriptor, not the path, so they belong to the folder
        // that was really opened.
        if (::fstat(fd, &info) != 0) {
            ::close(fd);
            return EPrivate::CannotCreate;
        }
        if (made) {
            // The umask may have taken the owner's own bits.
            ::fchmod(fd, 0700);
        } else if (!S_ISDIR(info.st_mode) || info.st_uid != ::geteuid() ||
                   (info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
            ::close(fd);
            return EPrivate::Unsafe;
        }
        if (!LockDescriptor(fd, ELockMode::Exclusive, deadline)) {
            ::close(fd);
            return EPrivate::InUse;
        }
        // A lock may be won on a folder that is already gone. Say another process holds node 10
        // and removes the folder before letting go: this one then locks node 10 while the path
        // names nothing, or a new node 11. Only when the path still leads to the locked node is
        // the descriptor kept.
        struct stat now {};
        if (::lstat(path.c_str(), &now) == 0 && SameNode(now, info)) {
            Fd = fd;
            FolderPath = path;
            created = made;
            return EPrivate::Ready;
        }
        // The command that held it removed it meanwhile: start again with a new one.
        ::close(fd);
        if (std::chrono::steady_clock::now() >= deadline) {
            return EPrivate::InUse;
        }
    }
}

int TFolderHandle::CreateFile(const std::string& name, mode_t mode) const {
    return ::openat(Fd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
}

int TFolderHandle::OpenSoleFile(const std::string& name) const {
    // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer; it is cleared again
    // once the file is known to be regular.
    const int fd = ::openat(Fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_nlink != 1) {
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool TFolderHandle::Exists(const std::string& name) const {
    struct stat info {};
    return ::fstatat(Fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
}

bool TFolderHandle::Remove(const std::string& name) const {
    return ::unlinkat(Fd, name.c_str(), 0) == 0;
}

bool TFolderHandle::Rename(const std::string& from, const std::string& to) const {
    return ::renameat(Fd, from.c_str(), Fd, to.c_str()) == 0;
}

bool TFolderHandle::Sync() const {
    return ::fsync(Fd) == 0;
}

// Fails when the mark already exists, as CreateFile uses O_EXCL. The sync puts the mark's name on
// the disk before the caller goes on.
bool TFolderHandle::CreateMark(const std::string& name) const {
    const int mark = CreateFile(name);
    if (mark < 0) {
        return false;
    }
    ::close(mark);
    return Sync();
}

void TFolderHandle::RemoveMark(const std::string& name) const {
    Sync();
    Remove(name);
}

std::vector<TFolderHandle::TName> TFolderHandle::Names() const {
    std::vector<TName> names;
    // Opening "." anew gives a read position of its own, so each call lists from the start and
    // closedir leaves Fd open.
    const int copy = ::openat(Fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) {
        return names;
    }
    DIR* folder = ::fdopendir(copy);
    if (folder == nullptr) {
        ::close(copy);
        return names;
    }
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") {
            continue;
        }
        // The folder's listing tells the kind where the file system keeps it there.
        bool isFolder = entry->d_type == DT_DIR;
        // Some file systems leave the kind unset, so it is asked for by name; a link to a folder
        // does not count as a folder.
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            isFolder = ::fstatat(Fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                       S_ISDIR(info.st_mode);
        }
        names.push_back({name, isFolder});
    }
    ::closedir(folder);
    return names;
}

} // namespace qv
