#include "platform/TerminalWidth.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

namespace qv {

namespace {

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

} // namespace

int TerminalColumns(std::FILE* stream) {
    // A message shown next may still want the reason of the call that failed before.
    const int error = errno;
    const int columns = ColumnsOf(stream);
    errno = error;
    return columns;
}

} // namespace qv
