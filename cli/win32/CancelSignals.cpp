// On Windows, Ctrl+C, Ctrl+Break and the closing of the console ask the command to stop.
#include "cli/CancelSignals.h"

#include <windows.h>

namespace qvcli {

namespace {

qv::TCancelFlag Flag;

BOOL WINAPI AskToStop(DWORD) {
    Flag.Request();
    return TRUE; // handled: the process ends the way the command allows
}

} // namespace

qv::TCancelFlag& InstallCancelSignals() {
    ::SetConsoleCtrlHandler(AskToStop, TRUE);
    return Flag;
}

} // namespace qvcli
