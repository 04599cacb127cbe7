// Holds the archive's lock (platform/ArchiveLock.h) for the scope of a command, or of a step
// that may also run alone; a lock that the command already holds only counts up.
#pragma once

#include "archive/AggArchive.h"

#include <string>

namespace qv {

class TCommandLock {
public:
    // Shows why not ("Archive in use " + path ...) when the lock cannot be had.
    TCommandLock(TAggArchive& archive, const std::string& path, ELockMode mode)
        : Archive(archive), Held(archive.LockArchive(path, mode)) {}
    TCommandLock(const TCommandLock&) = delete;
    TCommandLock& operator=(const TCommandLock&) = delete;
    ~TCommandLock() {
        if (Held) {
            Archive.UnlockArchive();
        }
    }
    explicit operator bool() const { return Held; }

private:
    TAggArchive& Archive;
    bool Held;
};

} // namespace qv
