#include "workflows/EditSession.h"
#include "workflows/NameIndex.h"

#include <cerrno>

namespace qv {

bool TEditSession::RenameEntry(const std::string& oldName, const std::string& newName) {
    return RenameEntryAt({-1, oldName}, newName);
}

bool TEditSession::RenameEntryAt(const TEntryPlace& place, const std::string& newName) {
    const TCommandScope scope(*this);
    if (!CheckLoaded() || !CheckRewritable()) {
        return false;
    }
    const std::string& oldName = place.Name;
    const int line = place.Slot < 0 ? SoleEntryOf(oldName) : CheckPlace(place) ? place.Slot : -1;
    if (line < 0 || !CheckNewName(newName) || !CheckNameFree(newName, line)) {
        return false;
    }
    IEventLog& log = Agg.EventLog();
    if (DryRun) {
        log.AddLine("Would rename " + oldName + " to " + newName);
        return !Reported;
    }
    if (!PrepareRewrite()) {
        return false;
    }
    if (StopIfCancelled()) {
        return false;
    }
    log.AddLine("Renaming " + oldName + " to " + newName);
    // On the work-folder road the entry's work file takes the new name too.
    if (Road == ERoad::WorkFolder && !Agg.WorkFolder.Rename(oldName, newName)) {
        ReportFailure("Unable to create ", newName, Agg.TmpDir + newName, errno);
        TakeBack();
        return false;
    }
    TOCArray& slot = Agg.EntArray[static_cast<std::size_t>(line)];
    slot.Name = newName;
    slot.Record.NameLen = static_cast<std::int32_t>(newName.size() + 1);
    log.AddLine("Done");
    if (RewriteOrTakeBack(EEntries::Changed)) {
        RefillAggLines();
    }
    return !Reported;
}

bool TEditSession::CheckNameFree(const std::string& name, int slot) {
    // Another entry of the same name, case ignored, would share its work file (and confuse a
    // game on a file system that ignores case); the entry itself may change its case.
    const std::string folded = FoldCase(name);
    for (std::size_t i = 0; i < Agg.EntArray.size(); ++i) {
        const std::string& other = Agg.EntArray[i].Name;
        if ((static_cast<int>(i) != slot && FoldCase(other) == folded) || other == name) {
            Report(name + " is already in agg file");
            return false;
        }
    }
    return true;
}

bool TEditSession::CheckPlace(const TEntryPlace& place) {
    if (place.Slot < 0 || place.Slot >= Agg.EntCount() ||
        Agg.EntArray[static_cast<std::size_t>(place.Slot)].Name != place.Name) {
        Report(place.Name + " is not entry " + std::to_string(place.Slot + 1));
        return false;
    }
    return true;
}

} // namespace qv
