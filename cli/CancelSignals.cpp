#include "cli/CancelSignals.h"

#include <csignal>

namespace qvcli {

namespace {

qv::TCancelFlag Flag;

extern "C" void AskToStop(int) {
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

} // namespace qvcli
