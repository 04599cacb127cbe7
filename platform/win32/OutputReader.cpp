#include "platform/OutputReader.h"

#include "platform/win32/WinFiles.h"

#include <cstdio>
#include <cstdlib>

namespace qv {

// The C runtime tells EINVAL for a pipe without a reader; the system's own error of the failed
// write, which the runtime keeps, tells why.
bool OutputReaderGone() {
    const HANDLE out = win::HandleOf(::_fileno(stdout));
    if (out == INVALID_HANDLE_VALUE || ::GetFileType(out) != FILE_TYPE_PIPE) {
        return false;
    }
    // "The pipe is being closed" on Windows; wine tells that no process is on its other end.
    const unsigned long error = _doserrno;
    return error == ERROR_NO_DATA || error == ERROR_BROKEN_PIPE ||
           error == ERROR_PIPE_NOT_CONNECTED;
}

} // namespace qv
