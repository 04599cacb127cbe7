// The lock that every command holds on its archive for its whole run: shared for the commands
// that only read it (list, extract, verify), exclusive for those that rewrite it. It is an
// advisory lock (flock) on the archive file itself, so it binds every run of both programs and
// nothing else; a command that finds it taken waits LockWait and then refuses. (On Windows, where
// an open file cannot be renamed over, it is held on a file beside the archive instead.)
//
// A rewrite renames a new file over the archive's path. So a lock is only taken once it is held
// on the file that the path names at that moment: one who waited on the old file tries again on
// the new one.
#pragma once

#include "platform/FileDescriptor.h"
#include "platform/FileIdentity.h"
#include "platform/FileLock.h"

#include <string>

namespace qv {

enum class ELockResult { Locked, CannotOpen, NotRegular, InUse };

class TArchiveLock {
public:
    TArchiveLock() = default;
    TArchiveLock(const TArchiveLock&) = delete;
    TArchiveLock& operator=(const TArchiveLock&) = delete;
#ifdef _WIN32
    ~TArchiveLock(); // removes the lock file beside the archive
#else
    ~TArchiveLock() = default;
#endif

    // Takes the lock on the file at path. While it is held, taking it again for the same path
    // only counts up (an exclusive lock serves a shared request too); each Acquire that
    // succeeded is matched by one Release.
    ELockResult Acquire(const std::string& path, ELockMode mode);
    void Release();

    bool Held() const {
        return Depth > 0;
    }
    // The file the lock is held on.
    const TFileIdentity& LockedFile() const {
        return Locked;
    }

private:
    // The first Acquire, the system's own way: on Locked, Fd holds the lock and Locked names
    // the file it is held on.
    ELockResult Take(const std::string& path, ELockMode mode);
    // The last Release: lets go of the lock that Fd holds.
    void LetGo();

    TFileDescriptor Fd;
    int Depth = 0;
    ELockMode Mode = ELockMode::Shared;
    std::string Path;
    TFileIdentity Locked;
#ifdef _WIN32
    bool Beside = false; // held on the lock file beside the archive, not on the archive
#endif
};

} // namespace qv
