/*
 * Runs calls on the thread that owns the application object; with no such object, the current
 * thread counts as the right one.
 */
#include "ui/GuiThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

namespace qvui {

bool OnGuiThread() {
    const QCoreApplication* application = QCoreApplication::instance();
    return application == nullptr || QThread::currentThread() == application->thread();
}

void RunOnGuiThread(const std::function<void()>& call) {
    // A blocking queued call to the caller's own thread would deadlock.
    if (OnGuiThread()) {
        call();
        return;
    }
    QMetaObject::invokeMethod(QCoreApplication::instance(), call, Qt::BlockingQueuedConnection);
}

} // namespace qvui
