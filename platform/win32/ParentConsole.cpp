/*
 * Finds out whether standard output has somewhere to go and, failing that, attaches the parent's
 * console and reopens stdout and stderr on it.
 */
#include "platform/ParentConsole.h"

#include <cstdio>
#include <io.h>
#include <windows.h>

namespace qv {

bool StandardOutputReachesSomeone() {
    const auto out = reinterpret_cast<HANDLE>(::_get_osfhandle(1));
    const DWORD type = out == INVALID_HANDLE_VALUE ? FILE_TYPE_UNKNOWN : ::GetFileType(out);
    // Output redirected to a file or pipe is left alone, console or not.
    if (type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE || ::GetConsoleWindow() != nullptr) {
        return true;
    }
    if (!::AttachConsole(ATTACH_PARENT_PROCESS)) {
        return false;
    }
    return std::freopen("CONOUT$", "w", stdout) != nullptr &&
           std::freopen("CONOUT$", "w", stderr) != nullptr;
}

} // namespace qv
