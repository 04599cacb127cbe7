#include "platform/NameOrder.h"

#include <windows.h>

namespace qv {

// The order of the user's locale, without case, as the system's own name lists sort.
int CompareNames(const std::string& a, const std::string& b) {
    const int order =
        ::CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()),
                         b.data(), static_cast<int>(b.size()));
    if (order == 0) {
        return a.compare(b); // names the call refuses keep the byte order
    }
    return order - CSTR_EQUAL;
}

} // namespace qv
