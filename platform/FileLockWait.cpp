// Waiting for a lock, the same on every system: one try after another, a short time apart,
// until the deadline.
#include "platform/FileLock.h"

#include <thread>

namespace qv {

bool LockDescriptor(int fd, ELockMode mode, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const ELockTry result = TryLockDescriptor(fd, mode);
        if (result != ELockTry::Busy) {
            return result == ELockTry::Taken;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace qv
