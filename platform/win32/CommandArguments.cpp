/*
 * Takes the arguments from the process's own wide command line, not from main, and gives them as
 * UTF-8.
 */
#include "platform/CommandArguments.h"

#include "platform/win32/WinFiles.h"

#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

namespace qv {

std::vector<std::string> CommandArguments(int, char**) {
    std::vector<std::string> arguments;
    int count = 0;
    LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    if (wide == nullptr) {
        return arguments;
    }
    // Entry 0 is the program itself.
    for (int i = 1; i < count; ++i) {
        arguments.push_back(win::Utf8(wide[i]));
    }
    ::LocalFree(wide);
    return arguments;
}

void WriteOutputAsBytes() {
    // Text still buffered leaves in the old mode before the switch.
    std::fflush(stdout);
    ::_setmode(::_fileno(stdout), _O_BINARY);
}

} // namespace qv
