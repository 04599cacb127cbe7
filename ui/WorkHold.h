// Holds a command's work where it stands while the window asks the user about that command
// (whether to cancel it and quit): the work's thread waits at its next log line or box until the
// answer is in, so that the answer is about the command as the user saw it, not about one that
// went on meanwhile and perhaps replaced the archive.
#pragma once

#include <condition_variable>
#include <mutex>

namespace qvui {

class TWorkHold {
public:
    // Holds the work from its next step until the scope ends.
    class TScope {
    public:
        explicit TScope(TWorkHold& hold);
        ~TScope();
        TScope(const TScope&) = delete;
        TScope& operator=(const TScope&) = delete;

    private:
        TWorkHold& Hold;
    };

    // On a work's thread: returns once no hold stands. On the GUI thread it returns at once.
    void WaitWhileHeld();
    // True while a work's thread waits in WaitWhileHeld.
    bool Waiting() const;

private:
    mutable std::mutex Lock;
    std::condition_variable Released;
    bool Held = false;
    bool WorkWaits = false;
};

} // namespace qvui
