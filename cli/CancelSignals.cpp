/*
 * Turns SIGINT and SIGTERM into a request on one shared flag that running work can poll, and keeps
 * the signal's number so that EndByCancelSignal can later raise it again under the default action.
 */
#include "cli/CancelSignals.h"

#include <csignal>
#include <cstdio>

namespace qvcli {

namespace {

qv::TCancelFlag Flag;
volatile std::sig_atomic_t Received = 0;

extern "C" void AskToStop(int signal) {
    Received = signal;
    Flag.Request();
}

} // namespace

qv::TCancelFlag& InstallCancelSignals() {
    struct sigaction action {};
    action.sa_handler = AskToStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return Flag;
}

void EndByCancelSignal() {
    const int signal = Received;
    if (signal == 0) {
        return;
    }
    std::fflush(nullptr);
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    // A signal still blocked in the mask would stay pending, and raise would return with the
    // process alive.
    sigset_t unblocked;
    sigemptyset(&unblocked);
    sigaddset(&unblocked, signal);
    sigprocmask(SIG_UNBLOCK, &unblocked, nullptr);
    std::raise(signal);
}

} // namespace qvcli
