#include "platform/LargePages.h"

namespace qv {

// Large pages need a privilege that users do not hold; ordinary pages serve.
void PreferLargePages(void* data, std::size_t bytes) {
    (void)data;
    (void)bytes;
}

} // namespace qv
