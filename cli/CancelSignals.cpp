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
    for (const int signal : {SIGINT, SIGTERM}) {
        // A signal ignored at start stays ignored, as with the standard tools: a background job
        // of a shell without job control is started with SIGINT ignored, so that Ctrl+C at the
        // terminal is not meant for it.
        struct sigaction before {};
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) {
            continue;
        }
        sigaction(signal, &action, nullptr);
    }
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
