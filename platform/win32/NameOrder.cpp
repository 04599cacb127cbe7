#include "platform/NameOrder.h"

#include "platform/win32/WinFiles.h"

namespace qv {

// The order of the user's locale, without case, as CompareStringA gives it for names in the
// ANSI code page; the names are UTF-8, so they are compared wide, which is what CompareStringA
// does after its own conversion.
int CompareNames(const std::string& a, const std::string& b) {
    const std::wstring wa = win::Wide(a);
    const std::wstring wb = win::Wide(b);
    const int order =
        ::CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, wa.data(),
                         static_cast<int>(wa.size()), wb.data(), static_cast<int>(wb.size()));
    if (order == 0) {
        return a.compare(b); // names the call refuses keep the byte order
    }
    return order - CSTR_EQUAL;
}

} // namespace qv
