// SIGINT and SIGTERM ask the command under way to stop: the flag the engine polls is set, and
// the command ends the way the engine allows (the archive old or new, nothing left behind).
// Then qvagg ends by that signal, so that a shell loop around it stops too.
#pragma once

#include "archive/CancelFlag.h"

namespace qvcli {

// Installs the handlers; the returned flag lives to the end of the process.
qv::TCancelFlag& InstallCancelSignals();

// When a signal asked to stop, ends the process by it with the system's default action;
// else returns.
void EndByCancelSignal();

} // namespace qvcli
