/*
 * Gives a stream's width in columns: 0 if it is no terminal or TERM is "dumb", and 80 if the
 * terminal does not report a width.
 */
#include "platform/TerminalWidth.h"

#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

namespace qv {

namespace terminal {

int ColumnsOf(std::FILE* stream) {
    const int fd = ::fileno(stream);
    if (fd < 0 || ::isatty(fd) != 1) {
        return 0;
    }
    const char* term = std::getenv("TERM");
    if (term != nullptr && std::strcmp(term, "dumb") == 0) {
        return 0;
    }
    winsize size{};
    if (::ioctl(fd, TIOCGWINSZ, &size) != 0 || size.ws_col == 0) {
        return 80;
    }
    return size.ws_col;
}

} // namespace terminal

} // namespace qv
