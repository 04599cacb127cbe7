/*
 * Polls a non-blocking flock every 20 ms until it is taken, fails for good or the deadline passes.
 * The clock is read only after a try, so a deadline already past still gets one attempt.
 */
#include "platform/FileLock.h"

#include <cerrno>
#include <sys/file.h>
#include <thread>

namespace qv {

bool LockDescriptor(int fd, ELockMode mode, std::chrono::steady_clock::time_point deadline) {
    const int operation = (mode == ELockMode::Shared ? LOCK_SH : LOCK_EX) | LOCK_NB;
    for (;;) {
        if (::flock(fd, operation) == 0) {
            return true;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace qv
