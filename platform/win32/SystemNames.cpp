/*
 * Tells whether Windows would keep a name as given, and upper-cases names by way of their wide
 * form.
 */
#include "platform/SystemNames.h"

#include "platform/win32/WinFiles.h"

namespace qv {

bool IsNameTheSystemKeeps(const std::string& name) {
    // Win32 path handling drops trailing dots and spaces, so "a." would become "a".
    return !name.empty() && name.back() != '.' && name.back() != ' ' && !win::IsDeviceName(name);
}

std::string FoldedFileName(const std::string& name) {
    std::wstring wide = win::Wide(name);
    ::CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    return win::Utf8(wide);
}

} // namespace qv
