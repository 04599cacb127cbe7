// The count of an archive lock, the same on every system: taking it again while it is held only
// counts up, and the last release lets go of it. Each system takes and lets go of the lock
// itself in its ArchiveLock.cpp.
#include "platform/ArchiveLock.h"

namespace qv {

ELockResult TArchiveLock::Acquire(const std::string& path, ELockMode mode) {
    if (Depth > 0) {
        if (path != Path || (mode == ELockMode::Exclusive && Mode == ELockMode::Shared)) {
            return ELockResult::InUse;
        }
        ++Depth;
        return ELockResult::Locked;
    }
    const ELockResult result = Take(path, mode);
    if (result == ELockResult::Locked) {
        Depth = 1;
        Mode = mode;
        Path = path;
    }
    return result;
}

void TArchiveLock::Release() {
    if (Depth == 0 || --Depth > 0) {
        return;
    }
    LetGo();
    Path.clear();
    Locked = {};
}

} // namespace qv
