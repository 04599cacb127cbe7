#include "platform/ProcessStart.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace qv {

void PrepareProcess() {
    // A program started without a console or with its streams closed gets the null device
    // on them, so that no file opened later takes their place.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::_get_osfhandle(fd) != -1) {
            continue;
        }
        const int null = ::_open("NUL", _O_RDWR | _O_BINARY);
        if (null >= 0 && null != fd) {
            ::_dup2(null, fd);
            ::_close(null);
        }
    }
    // Names are UTF-8 throughout; so is the console's output.
    ::SetConsoleOutputCP(CP_UTF8);
    // No dialog box of the system for a drive without a medium.
    ::SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
}

} // namespace qv
