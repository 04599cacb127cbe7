// The POSIX side of the lock: flock, which binds every run of both programs and nothing else.
#include "platform/FileLock.h"

#include <cerrno>
#include <sys/file.h>

namespace qv {

ELockTry TryLockDescriptor(int fd, ELockMode mode) {
    const int operation = (mode == ELockMode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    if (::flock(fd, operation) == 0) {
        return ELockTry::Taken;
    }
    // A signal that broke in counts as a lock still held: the next try comes.
    return errno == EWOULDBLOCK || errno == EINTR ? ELockTry::Busy : ELockTry::Failed;
}

} // namespace qv
