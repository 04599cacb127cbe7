#include "platform/FileLock.h"

#include "platform/win32/WinFiles.h"

#include <thread>

namespace qv {

// Windows locks are mandatory: a lock on the content would keep other programs from reading
// the archive. So the lock covers one byte far past the end of any file, which binds the runs
// of both programs, that all lock there, and nobody else.
bool LockDescriptor(int fd, ELockMode mode, std::chrono::steady_clock::time_point deadline) {
    const HANDLE handle = win::HandleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) {
        return false;
    }
    const DWORD flags =
        LOCKFILE_FAIL_IMMEDIATELY | (mode == ELockMode::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    for (;;) {
        OVERLAPPED place{};
        place.Offset = 0xFFFFFFFE;
        place.OffsetHigh = 0x7FFFFFFF;
        if (::LockFileEx(handle, flags, 0, 1, 0, &place)) {
            return true;
        }
        if (::GetLastError() != ERROR_LOCK_VIOLATION) {
            return false;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

} // namespace qv
