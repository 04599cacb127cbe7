// On Windows, a file that is open cannot be replaced by a rename, so the lock is not held on
// the archive itself but on a file beside it, ARCHIVE.qvlock, which the last one to let go
// removes. One who waited on a lock file that was removed meanwhile tries again on a new one.
#include "platform/ArchiveLock.h"

#include "platform/RegularFile.h"
#include "platform/win32/WinFiles.h"

#include <io.h>
#include <thread>

namespace qv {

namespace {

constexpr const char* LockSuffix = ".qvlock";

// Marks the lock file for removal once every handle on it is closed; the next one that opens
// its name meanwhile is refused and tries again.
void RemoveOnClose(int fd) {
    FILE_DISPOSITION_INFO remove{};
    remove.DeleteFileA = TRUE; // DeleteFile, which <windows.h> renames before its macro goes
    ::SetFileInformationByHandle(win::HandleOf(fd), FileDispositionInfo, &remove, sizeof remove);
}

// The lock file, or the archive itself where no file can be made beside it (a folder that may
// not be written, where nothing is ever renamed over the archive either); -1 when neither can
// be opened now.
int OpenLockFile(const std::string& path, bool& beside) {
    const HANDLE handle = win::OpenHandle(path + LockSuffix, GENERIC_READ | GENERIC_WRITE | DELETE,
                                          OPEN_ALWAYS, FILE_ATTRIBUTE_HIDDEN);
    if (handle != INVALID_HANDLE_VALUE) {
        beside = true;
        return win::DescriptorOf(handle, true);
    }
    beside = false;
    if (::GetLastError() == ERROR_ACCESS_DENIED &&
        ::GetFileAttributesW(win::WidePath(path + LockSuffix).c_str()) != INVALID_FILE_ATTRIBUTES) {
        return -1; // one that is being removed
    }
    return win::DescriptorOf(win::OpenHandle(path, GENERIC_READ, OPEN_EXISTING), false);
}

} // namespace

TArchiveLock::~TArchiveLock() {
    if (Fd.IsOpen()) {
        Depth = 1;
        Release();
    }
}

ELockResult TArchiveLock::Take(const std::string& path, ELockMode mode) {
    if (KindOf(path) == EFileKind::Other) {
        return ELockResult::NotRegular;
    }
    {
        const int archive =
            win::DescriptorOf(win::OpenHandle(path, GENERIC_READ, OPEN_EXISTING), false);
        if (archive < 0) {
            return ELockResult::CannotOpen;
        }
        const bool regular = IsRegularFile(archive) && KindOf(path) == EFileKind::Regular;
        ::_close(archive);
        if (!regular) {
            return ELockResult::NotRegular;
        }
    }
    const auto deadline = std::chrono::steady_clock::now() + LockWait;
    for (;;) {
        bool beside = false;
        const int fd = OpenLockFile(path, beside);
        if (fd >= 0 && LockDescriptor(fd, mode, deadline)) {
            const win::TFileInfo held = win::InfoOf(win::HandleOf(fd));
            const win::TFileInfo named = win::InfoOf(beside ? path + LockSuffix : path);
            if (held.Known && named.Known && held.Volume == named.Volume &&
                held.Index == named.Index) {
                Fd.Reset(fd);
                Beside = beside;
                Locked = IdentityOf(path);
                return ELockResult::Locked;
            }
        }
        // Taken by another run, or removed by the one before this one meanwhile.
        if (fd >= 0) {
            ::_close(fd);
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return ELockResult::InUse;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// The last one to let go removes the lock file.
void TArchiveLock::LetGo() {
    if (Beside) {
        RemoveOnClose(Fd.Get());
    }
    Fd.Reset(); // ends the lock
}

} // namespace qv
