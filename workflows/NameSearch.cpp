#include "workflows/EditSession.h"

namespace qv {

int TEditSession::FindAggLine(const std::string& name) const {
    const TAggLines& lines = Agg.AggLines();
    for (int i = 0; i < lines.Count(); ++i) {
        if (lines.Text(i) == name) {
            return i;
        }
    }
    return -1;
}

} // namespace qv
