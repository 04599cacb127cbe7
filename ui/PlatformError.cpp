/*
 * Turns a message into a thrown EPlatformError, so callers never get control back.
 */
#include "ui/PlatformError.h"

namespace qvui {

void RaisePlatformError(const std::string& message) {
    throw EPlatformError(message);
}

} // namespace qvui
