#include "platform/SystemNames.h"

#include "platform/win32/WinFiles.h"

#include <algorithm>
#include <cstring>

namespace qv {

namespace {

// The characters no file name of Windows may hold: < > : " / \ | ? * and the control bytes.
bool HasForbiddenCharacter(const std::string& name) {
    return std::any_of(name.begin(), name.end(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 || std::strchr("<>:\"/\\|?*", c) != nullptr;
    });
}

} // namespace

bool IsNameTheSystemKeeps(const std::string& name) {
    return !name.empty() && name.back() != '.' && name.back() != ' ' &&
           !HasForbiddenCharacter(name) && !win::IsDeviceName(name);
}

std::string FoldedFileName(const std::string& name) {
    std::wstring wide = win::Wide(name);
    ::CharUpperBuffW(wide.data(), static_cast<DWORD>(wide.size()));
    return win::Utf8(wide);
}

} // namespace qv
