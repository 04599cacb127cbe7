// What the terminal's width does the same on every system: errno left as it was. The system's
// own measure is in its TerminalWidth.cpp.
#include "platform/TerminalWidth.h"

#include <cerrno>

namespace qv {

int TerminalColumns(std::FILE* stream) {
    // A message shown next may still want the reason of the call that failed before.
    const int error = errno;
    const int columns = terminal::ColumnsOf(stream);
    errno = error;
    return columns;
}

} // namespace qv
