// Runs the long work of a command (loading, extracting, rewriting, verifying the archive) on a
// thread of its own, while the GUI thread goes on with the window's events: the window paints,
// the lists and the log scroll, the progress bar moves and Cancel is taken at once. The engine
// sees copies of the two lists meanwhile (ui/CommandLines.h) and reaches the window only
// through calls that run on the GUI thread (ui/GuiThread.h).
#pragma once

#include <functional>

namespace qvui {

class TCommandWorker {
public:
    // Runs at the start and at the end of each work, on the GUI thread; Tick also runs a few
    // times a second while the work goes on.
    std::function<void()> Starts;
    std::function<void()> Tick;
    std::function<void()> Ends;

    // Runs work on its own thread and returns when it has ended; what work raised is raised
    // again here. A work asked for while another runs runs at once on the caller's thread.
    void Run(const std::function<void()>& work);
    bool Running() const { return Depth > 0; }

    static constexpr int TickMs = 50;

private:
    int Depth = 0;
};

} // namespace qvui
