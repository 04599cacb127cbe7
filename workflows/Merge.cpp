#include "workflows/EditSession.h"

#include "platform/NameOrder.h"

#include <algorithm>

namespace qv {

// One insertion pass: each new slot is placed before the first slot of the search range that
// it sorts before, and the range then starts there. New names that arrive in name order thus
// end up in order among old names that are in order.
void TEditSession::MergeNewEntries(int oldCount) {
    std::vector<TOCArray>& slots = Agg.EntArray;
    const int count = Agg.EntCount();
    int start = 0;
    int limit = oldCount;
    for (int a = oldCount; a < count; ++a) {
        for (int j = start; j < limit; ++j) {
            if (CompareNames(slots[static_cast<std::size_t>(a)].Name,
                             slots[static_cast<std::size_t>(j)].Name) < 0) {
                std::rotate(slots.begin() + j, slots.begin() + a, slots.begin() + a + 1);
                start = j;
                ++limit;
                break;
            }
        }
    }
}

} // namespace qv
