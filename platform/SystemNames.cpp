/*
 * Accepts every name, even an empty one, without looking at it.
 */
#include "platform/SystemNames.h"

namespace qv {

bool IsNameTheSystemKeeps(const std::string&) {
    return true;
}

} // namespace qv
