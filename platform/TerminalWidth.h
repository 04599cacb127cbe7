// Whether a stream is a terminal that takes the cursor controls of a line drawn over and over
// (carriage return, erase to the end of the line), and how wide it is.
#pragma once

#include <cstdio>

namespace qv {

// The columns of the terminal that stream writes to; 0 when it is no terminal or one that takes
// no cursor controls (TERM=dumb; a Windows console without virtual terminal sequences). A
// terminal that tells no width counts 80. Leaves errno as it was.
int TerminalColumns(std::FILE* stream);

namespace terminal {
// The system's own measure of TerminalColumns, in its TerminalWidth.cpp; it may change errno.
int ColumnsOf(std::FILE* stream);
} // namespace terminal

} // namespace qv
