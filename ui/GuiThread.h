// The window's widgets belong to the GUI thread. A command's work runs on a thread of its own
// and reaches them only through these: a call runs on the GUI thread while the caller waits.
#pragma once

#include <functional>

namespace qvui {

bool OnGuiThread();
// Runs call on the GUI thread and returns when it has run; at once when already there.
void RunOnGuiThread(const std::function<void()>& call);

} // namespace qvui
