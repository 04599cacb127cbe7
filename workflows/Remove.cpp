/*
 * Takes entries out of the loaded archive, chosen by name or by place. Both ways go through
 * RemoveEntriesWhere, which hands a callback one flag per entry to mark, then shortens the table
 * in memory and rewrites the archive from it. A failure after the table was shortened has to go
 * through TakeBack.
 */
#include "workflows/EditSession.h"

#include <algorithm>

namespace qv {

bool TEditSession::CheckLoaded() {
    if (!Agg.IsLoaded() || Agg.AggFileName.empty()) {
        Report("No .agg file has been selected.");
        return false;
    }
    return true;
}

bool TEditSession::RemoveEntries(const std::vector<std::string>& names) {
    return RemoveEntriesWhere(!names.empty(), [&](std::vector<bool>& leaving) {
        for (const std::string& name : names) {
            bool found = false;
            // Runs over the whole table without stopping, so every entry of that name leaves. A
            // missing name is reported, and the others are still removed.
            for (std::size_t i = 0; i < leaving.size(); ++i) {
                if (Agg.EntArray[i].Name == name) {
                    leaving[i] = true;
                    found = true;
                }
            }
            if (!found) {
                Report(name + " is not found in agg file");
            }
        }
    });
}

bool TEditSession::RemoveEntriesAt(const std::vector<TEntryPlace>& places) {
    return RemoveEntriesWhere(!places.empty(), [&](std::vector<bool>& leaving) {
        for (const TEntryPlace& place : places) {
            if (CheckPlace(place)) {
                leaving[static_cast<std::size_t>(place.Slot)] = true;
            }
        }
    });
}

bool TEditSession::RemoveEntriesWhere(bool asked,
                                      const std::function<void(std::vector<bool>&)>& choose) {
    const TCommandScope scope(*this);
    if (!CheckLoaded()) {
        return false;
    }
    if (!asked) {
        Report("No entries to remove are selected.");
        return false;
    }
    if (!CheckRewritable()) {
        return false;
    }
    std::vector<bool> leaving(Agg.EntArray.size(), false);
    choose(leaving);
    const auto count = std::count(leaving.begin(), leaving.end(), true);
    // The choice marked nothing, so the archive is not rewritten.
    if (count == 0) {
        return false;
    }
    IEventLog& log = Agg.EventLog();
    // A dry run ends before the table is touched.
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
            // Keeps the order of those that stay. The moved entries are hollow until the table is
            // replaced below, so nothing may read them in between.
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
    if (RewriteOrTakeBack(EEntries::Changed)) {
        RefillAggLines();
    }
    return !Reported;
}

} // namespace qv
