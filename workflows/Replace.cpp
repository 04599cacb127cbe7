#include "workflows/EditSession.h"

namespace qv {

bool TEditSession::ReplaceBtnClick() {
    if (!CheckReady("No .agg file has been selected.", "No .wav replacements selcted.")) {
        return false;
    }
    if (!PrepareRewrite()) {
        return false;
    }
    IndexAggLines();
    for (int i = 0; i < Wavs.Count(); ++i) {
        if (!Wavs.Selected(i)) {
            continue;
        }
        ReplaceEntry(i);
        if (Broken) {
            EndCommand();
            RemoveWorkFiles();
            return false;
        }
    }
    EndCommand();
    RebuildOrReload();
    return !Reported;
}

bool TEditSession::ReplaceEntry(int line) {
    const std::string name = Wavs.Text(line);
    const int slot = FindAggLine(name);
    if (slot < 0 || slot >= static_cast<int>(Agg.EntArray.size())) {
        Report(name + " is not found in agg file");
        return false;
    }
    std::uint32_t size = 0;
    if (TakeContent(line, "Replacing ", size) != ECopyResult::Done) {
        return false;
    }
    TOCArray& entry = Agg.EntArray[static_cast<std::size_t>(slot)];
    entry.Record.DataSize = size;
    if (!ThroughWorkFolder) {
        entry.Source = EContentSource::Replacement;
        entry.ContentFile = Wavs.FilePath(line);
    }
    return true;
}

} // namespace qv
