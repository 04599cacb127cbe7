// The POSIX side of the archive lock: a flock on the archive file itself, held once the path
// still names the file that was locked.
#include "platform/ArchiveLock.h"

#include "platform/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace qv {

namespace {

TFileIdentity IdentityOfDescriptor(int fd) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        return {};
    }
    return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

} // namespace

ELockResult TArchiveLock::Take(const std::string& path, ELockMode mode) {
    const auto deadline = std::chrono::steady_clock::now() + LockWait;
    for (;;) {
        // Not blocking: a FIFO at path would keep the open from returning.
        TFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
        if (!fd.IsOpen()) {
            return ELockResult::CannotOpen;
        }
        if (!IsRegularFile(fd.Get())) {
            return ELockResult::NotRegular;
        }
        if (!LockDescriptor(fd.Get(), mode, deadline)) {
            return ELockResult::InUse;
        }
        const TFileIdentity held = IdentityOfDescriptor(fd.Get());
        if (held == IdentityOf(path)) {
            Fd = std::move(fd);
            Locked = held;
            return ELockResult::Locked;
        }
        // The command before renamed a new archive over the path while this one waited.
        if (std::chrono::steady_clock::now() >= deadline) {
            return ELockResult::InUse;
        }
    }
}

void TArchiveLock::LetGo() {
    Fd.Reset(); // ends the lock
}

} // namespace qv
