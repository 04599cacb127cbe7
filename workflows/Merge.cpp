#include "workflows/EditSession.h"

#include "platform/NameOrder.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace qv {

// The order of one insertion pass: each new slot goes before the first slot of the search
// range that it sorts before, and the range then starts there; a new slot that sorts before
// none stays at the end, in arrival order, and is out of the range. New names that arrive in
// name order thus end up in order among old names that are in order.
//
// Done as one merge: the range is always a few new slots (those moved last, nearest first)
// followed by the old slots from some place on. The slots a move passes over leave the range
// for good, so each is passed once; whether a new slot sorts before any in the range is told
// by the largest old name from that place on, kept from a pass from the end.
void TEditSession::MergeNewEntries(int oldCount) {
    std::vector<TOCArray>& slots = Agg.EntArray;
    const auto count = static_cast<std::size_t>(Agg.EntCount());
    const auto old = static_cast<std::size_t>(std::max(oldCount, 0));
    if (count <= old) {
        return;
    }
    const auto before = [&](std::size_t a, std::size_t b) {
        return CompareNames(slots[a].Name, slots[b].Name) < 0;
    };
    // largest[p]: a slot with the largest name among old slots p to old - 1 (old: none).
    std::vector<std::size_t> largest(old + 1, old);
    for (std::size_t p = old; p-- > 0;) {
        largest[p] = largest[p + 1] == old || before(largest[p + 1], p) ? p : largest[p + 1];
    }

    std::vector<std::size_t> order; // the finished part of the table, front to back
    order.reserve(count);
    std::vector<std::size_t> front; // new slots at the front of the range
    std::vector<std::size_t> tail;  // new slots that stay at the end
    std::size_t rest = 0;           // the range's old slots start here
    for (std::size_t a = old; a < count; ++a) {
        const auto inFront =
            std::find_if(front.begin(), front.end(), [&](std::size_t f) { return before(a, f); });
        if (inFront != front.end()) {
            order.insert(order.end(), front.begin(), inFront);
            front.erase(front.begin(), inFront);
            front.insert(front.begin(), a);
            continue;
        }
        if (largest[rest] == old || !before(a, largest[rest])) {
            tail.push_back(a);
            continue;
        }
        order.insert(order.end(), front.begin(), front.end());
        while (!before(a, rest)) {
            order.push_back(rest++);
        }
        front.assign(1, a);
    }
    order.insert(order.end(), front.begin(), front.end());
    for (; rest < old; ++rest) {
        order.push_back(rest);
    }
    order.insert(order.end(), tail.begin(), tail.end());

    // In place, from the back: an old slot only moves back (new ones come before it), so its
    // place is written after it was read; slots before the first new one stay where they are.
    std::vector<TOCArray> added;
    added.reserve(count - old);
    for (std::size_t a = old; a < count; ++a) {
        added.push_back(std::move(slots[a]));
    }
    for (std::size_t j = count; j-- > 0;) {
        const std::size_t from = order[j];
        if (from >= old) {
            slots[j] = std::move(added[from - old]);
        } else if (from != j) {
            slots[j] = std::move(slots[from]);
        }
    }
}

} // namespace qv
