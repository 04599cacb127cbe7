/*
 * Runs a work on a second thread while a local event loop keeps the GUI thread responding, then
 * returns as a plain call would.
 */
#include "ui/CommandWorker.h"

#include "ui/GuiThread.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>

#include <exception>
#include <thread>

namespace qvui {

void TCommandWorker::Run(const std::function<void()>& work) {
    if (Depth > 0 || !OnGuiThread()) {
        work(); // already on the work's thread, or inside a work
        return;
    }
    ++Depth;
    if (Starts) {
        Starts();
    }
    QEventLoop loop;
    QTimer ticks;
    ticks.setInterval(TickMs);
    QObject::connect(&ticks, &QTimer::timeout, &loop, [this] {
        if (Tick) {
            Tick();
        }
    });
    std::exception_ptr raised;
    std::thread thread([&] {
        try {
            work();
        } catch (...) {
            raised = std::current_exception();
        }
        // Queued, so quit runs inside the loop; work that ends before exec starts still stops it.
        QMetaObject::invokeMethod(
            &loop, [&loop] { loop.quit(); }, Qt::QueuedConnection);
    });
    ticks.start();
    loop.exec(QEventLoop::AllEvents);
    ticks.stop();
    // After the join, raised can be read safely by this thread, and Ends runs even when the work
    // threw.
    thread.join();
    if (Ends) {
        Ends();
    }
    --Depth;
    if (raised) {
        std::rethrow_exception(raised);
    }
}

} // namespace qvui
