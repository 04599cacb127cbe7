// Advisory locks (flock) on open descriptors. Both programs take them the same way, so that two
// commands never work on one archive, or in one work folder, at once: the next one waits a
// short time and then refuses.
#pragma once

#include <chrono>

namespace qv {

enum class ELockMode { Shared, Exclusive };

// How long a command waits for a lock that another process holds.
inline constexpr std::chrono::milliseconds LockWait{3000};

// Takes the lock on fd, waiting until deadline at the most (polling). False when another
// process still holds it then.
bool LockDescriptor(int fd, ELockMode mode, std::chrono::steady_clock::time_point deadline);

// One try at the lock on fd that does not wait, the system's own call: taken, held by another
// process (Busy), or refused for good.
enum class ELockTry { Taken, Busy, Failed };
ELockTry TryLockDescriptor(int fd, ELockMode mode);

} // namespace qv
