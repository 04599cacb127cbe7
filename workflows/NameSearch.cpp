/*
 * Finds archive entries by name, by hash where an index can answer and line by line where it
 * cannot. IndexAggLines prepares the hash lookup for the selected WAV names, and its index holds
 * only as long as the lines stay as they were.
 */
#include "workflows/EditSession.h"

#include <algorithm>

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
    // A name outside the WAV index was left out of LineNames even if the archive has it, so only
    // the scan below can tell.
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

int TEditSession::SoleEntryOf(const std::string& name) {
    // This is the first line of that name, so a duplicate can only come after it.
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
