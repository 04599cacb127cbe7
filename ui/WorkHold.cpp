#include "ui/WorkHold.h"

#include "ui/GuiThread.h"

namespace qvui {

TWorkHold::TScope::TScope(TWorkHold& hold) : Hold(hold) {
    const std::lock_guard<std::mutex> lock(Hold.Lock);
    Hold.Held = true;
}

TWorkHold::TScope::~TScope() {
    {
        const std::lock_guard<std::mutex> lock(Hold.Lock);
        Hold.Held = false;
    }
    Hold.Released.notify_all();
}

void TWorkHold::WaitWhileHeld() {
    if (OnGuiThread()) {
        return; // the GUI thread asks the question; it never waits for its own answer
    }
    std::unique_lock<std::mutex> lock(Lock);
    WorkWaits = Held;
    Released.wait(lock, [this] { return !Held; });
    WorkWaits = false;
}

bool TWorkHold::Waiting() const {
    const std::lock_guard<std::mutex> lock(Lock);
    return WorkWaits;
}

} // namespace qvui
