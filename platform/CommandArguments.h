// What a program was started with: its arguments as UTF-8, whatever the system hands over,
// and the standard output as the bytes that are written to it.
#pragma once

#include <string>
#include <vector>

namespace qv {

// The arguments after the program's own name. On Windows they are read wide from the system's
// command line (main's are in the ANSI code page, which cannot hold every name).
std::vector<std::string> CommandArguments(int argc, char** argv);

// From now on the standard output takes bytes as they are: no line end becomes CR LF on
// Windows (for output that programs read: NUL-separated names, JSON).
void WriteOutputAsBytes();

} // namespace qv
