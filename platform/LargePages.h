// A hint that a large block of memory about to be filled be backed by large pages, which take
// far fewer page faults to fill than small ones.
#pragma once

#include <cstddef>

namespace qv {

// Asks the system to back the whole large pages inside [data, data + bytes) with large pages
// where it can; a hint only, without effect where it is not taken.
void PreferLargePages(void* data, std::size_t bytes);

} // namespace qv
