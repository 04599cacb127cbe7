#include "workflows/EditSession.h"

namespace qv {

void TEditSession::IndexWavNames() {
    if (WavNames.Built()) {
        return;
    }
    for (int i = 0; i < Wavs.Count(); ++i) {
        if (Wavs.Selected(i)) {
            WavNames.Add(EntryNameOf(i), i);
        }
    }
    WavNames.SetBuilt();
}

void TEditSession::IndexAggLines() {
    IndexWavNames();
    LineNames.Clear();
    const TAggLines& lines = Agg.AggLines();
    for (int i = 0; i < lines.Count(); ++i) {
        if (std::string text = lines.Text(i); WavNames.Find(text) >= 0) {
            LineNames.Add(text, i);
        }
    }
    LineNames.SetBuilt();
}

int TEditSession::FindAggLine(const std::string& name) const {
    if (LineNames.Built() && WavNames.Find(name) >= 0) {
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
