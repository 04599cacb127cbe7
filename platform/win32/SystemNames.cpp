#include "platform/SystemNames.h"

#include "platform/win32/WinFiles.h"

namespace qv {

bool IsNameTheSystemKeeps(const std::string& name) {
    return !name.empty() && name.back() != '.' && name.back() != ' ' && !win::IsDeviceName(name);
}

} // namespace qv
