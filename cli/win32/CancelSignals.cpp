// On Windows, Ctrl+C, Ctrl+Break and the closing of the console ask the command to stop.
#include "cli/CancelSignals.h"

#include <cstdio>
#include <windows.h>

namespace qvcli {

namespace {

qv::TCancelFlag Flag;
volatile LONG Received = 0;

BOOL WINAPI AskToStop(DWORD) {
    Received = 1;
    Flag.Request();
    return TRUE; // handled: the process ends the way the command allows
}

} // namespace

qv::TCancelFlag& InstallCancelSignals() {
    ::SetConsoleCtrlHandler(AskToStop, TRUE);
    return Flag;
}

// As a console program that Ctrl+C ends: with STATUS_CONTROL_C_EXIT, so that a batch file
// around it stops too.
void EndByCancelSignal() {
    if (Received == 0) {
        return;
    }
    std::fflush(nullptr);
    ::ExitProcess(static_cast<UINT>(STATUS_CONTROL_C_EXIT));
}

} // namespace qvcli
