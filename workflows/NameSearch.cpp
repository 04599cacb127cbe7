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

bool TEditSession::HoldsTwice(const std::string& name, int slot) const {
    const std::vector<TOCArray>& slots = Agg.EntArray;
    return std::any_of(slots.begin() + std::min<std::ptrdiff_t>(slot + 1, std::ssize(slots)),
                       slots.end(), [&](const TOCArray& other) { return other.Name == name; });
}

} // namespace qv
