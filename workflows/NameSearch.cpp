#include "workflows/EditSession.h"

#include <algorithm>

namespace qv {

void TEditSession::IndexAggLines() {
    LineNames.Clear();
    const TAggLines& lines = Agg.AggLines();
    for (int i = 0; i < lines.Count(); ++i) {
        LineNames.Add(lines.Text(i), i);
    }
    LineNames.SetBuilt();
}

int TEditSession::FindAggLine(const std::string& name) const {
    if (LineNames.Built()) {
        return LineNames.Find(name);
    }
    const TAggLines& lines = Agg.AggLines();
    for (int i = 0; i < lines.Count(); ++i) {
        if (lines.Text(i) == name) {
            return i;
        }
    }
    return -1;
}

int TEditSession::SoleEntryOf(const std::string& name) {
    const int slot = FindAggLine(name);
    const std::vector<TOCArray>& slots = Agg.EntArray;
    if (slot < 0 || slot >= std::ssize(slots)) {
        Report(name + " is not found in agg file");
        return -1;
    }
    // Which of two entries of the name is meant only their places can tell.
    if (std::any_of(slots.begin() + slot + 1, slots.end(),
                    [&](const TOCArray& other) { return other.Name == name; })) {
        Report("Duplicate entry " + name);
        return -1;
    }
    return slot;
}

} // namespace qv
