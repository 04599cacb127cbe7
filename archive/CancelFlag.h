// A request to stop the command under way, set by the front end (a Cancel button, SIGINT or
// SIGTERM) and polled by the copy loops and the steps of the engine. Setting it is safe from a
// signal handler. A command stops only before the new archive replaces the old one; after that
// moment it finishes.
#pragma once

#include <atomic>

namespace qv {

class TCancelFlag {
public:
    static_assert(std::atomic<bool>::is_always_lock_free);

    void Request() { Requested.store(true, std::memory_order_relaxed); }
    bool IsRequested() const { return Requested.load(std::memory_order_relaxed); }
    // Ready for the next command.
    void Reset() {
        Requested.store(false, std::memory_order_relaxed);
        Logged = false;
    }

    // Set once the command has logged that it stopped, so that it says so once.
    bool Logged = false;

private:
    std::atomic<bool> Requested{false};
};

} // namespace qv
