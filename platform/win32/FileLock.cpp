#include "platform/FileLock.h"

#include "platform/win32/WinFiles.h"

namespace qv {

// Windows locks are mandatory: a lock on the content would keep other programs from reading
// the archive. So the lock covers one byte far past the end of any file, which binds the runs
// of both programs, that all lock there, and nobody else.
ELockTry TryLockDescriptor(int fd, ELockMode mode) {
    const HANDLE handle = win::HandleOf(fd);
    if (handle == INVALID_HANDLE_VALUE) {
        return ELockTry::Failed;
    }
    const DWORD flags =
        LOCKFILE_FAIL_IMMEDIATELY | (mode == ELockMode::Exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    OVERLAPPED place{};
    place.Offset = 0xFFFFFFFE;
    place.OffsetHigh = 0x7FFFFFFF;
    if (::LockFileEx(handle, flags, 0, 1, 0, &place)) {
        return ELockTry::Taken;
    }
    return ::GetLastError() == ERROR_LOCK_VIOLATION ? ELockTry::Busy : ELockTry::Failed;
}

} // namespace qv
