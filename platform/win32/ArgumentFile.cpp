#include "platform/ArgumentFile.h"

#include "platform/win32/WinFiles.h"

namespace qv {

// By the wide name: the narrow one would be read in the ANSI code page.
std::FILE* OpenArgumentFile(const std::string& path) {
    return ::_wfopen(win::WidePath(path).c_str(), L"rb");
}

} // namespace qv
