/*
 * Tells how many columns a stream's console window shows, and turns on its handling of escape
 * sequences on the way. Zero means no console that takes such sequences; 80 stands in when the
 * size cannot be read.
 */
#include "platform/TerminalWidth.h"

#include <io.h>
#include <windows.h>

#ifndef ENABLE_VIRTUAL_TERMINAL_PROCESSING
#define ENABLE_VIRTUAL_TERMINAL_PROCESSING 0x0004
#endif

namespace qv {

namespace terminal {

int ColumnsOf(std::FILE* stream) {
    const int fd = ::_fileno(stream);
    if (fd < 0) {
        return 0;
    }
    // The null device passes _isatty too: only a console has a console mode.
    const HANDLE console = reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
    DWORD mode = 0;
    if (console == INVALID_HANDLE_VALUE || !::GetConsoleMode(console, &mode)) {
        return 0;
    }
    if ((mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0 &&
        !::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
        return 0;
    }
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(console, &info)) {
        return 80;
    }
    // Both edges are inclusive: Left 0 and Right 119 make 120 columns.
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    return columns > 0 ? columns : 80;
}

} // namespace terminal

} // namespace qv
