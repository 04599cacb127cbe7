#include "workflows/EditSession.h"

namespace qv {

bool TEditSession::CheckLoaded() {
    if (!Agg.IsLoaded() || Agg.AggFileName.empty()) {
        Report("No .agg file has been selected.");
        return false;
    }
    return true;
}

bool TEditSession::RemoveEntries(const std::vector<std::string>& names) {
    const TCommandScope scope(*this);
    StartCommand();
    if (!CheckLoaded()) {
        return false;
    }
    if (names.empty()) {
        Report("No entries to remove are selected.");
        return false;
    }
    if (!CheckRewritable()) {
        return false;
    }
    std::vector<bool> leaving(Agg.EntArray.size(), false);
    int count = 0;
    for (const std::string& name : names) {
        const int line = FindAggLine(name);
        if (line < 0 || line >= static_cast<int>(leaving.size())) {
            Report(name + " is not found in agg file");
            continue;
        }
        if (!leaving[static_cast<std::size_t>(line)]) {
            leaving[static_cast<std::size_t>(line)] = true;
            ++count;
        }
    }
    if (count == 0) {
        return false;
    }
    IEventLog& log = Agg.EventLog();
    if (DryRun) {
        for (std::size_t i = 0; i < leaving.size(); ++i) {
            if (leaving[i]) {
                log.AddLine("Would remove " + Agg.EntArray[i].Name);
            }
        }
        return !Reported;
    }
    // The entries that leave are taken out of the table (and the AGG list) first, so that only
    // those that stay are extracted into the work folder and packed.
    std::vector<TOCArray> kept;
    kept.reserve(Agg.EntArray.size() - static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < leaving.size(); ++i) {
        if (leaving[i]) {
            log.AddLine("Removing " + Agg.EntArray[i].Name);
            log.AddLine("Done");
        } else {
            kept.push_back(std::move(Agg.EntArray[i]));
        }
    }
    Agg.EntArray = std::move(kept);
    RefillAggLines();
    if (StopIfCancelled()) {
        return false;
    }
    if (!PrepareRewrite()) {
        TakeBack();
        return false;
    }
    if (RebuildOrReload()) {
        RefillAggLines();
    }
    return !Reported;
}

} // namespace qv
