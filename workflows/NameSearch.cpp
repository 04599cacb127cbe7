#include "workflows/EditSession.h"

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

} // namespace qv
