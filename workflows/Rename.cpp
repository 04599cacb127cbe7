#include "workflows/EditSession.h"
#include "workflows/NameIndex.h"

#include "platform/Folders.h"
#include "platform/Paths.h"

#include <filesystem>
#include <system_error>

namespace qv {

bool TEditSession::RenameEntry(const std::string& oldName, const std::string& newName) {
    const TCommandScope scope(*this);
    StartCommand();
    if (!CheckLoaded() || !CheckRewritable()) {
        return false;
    }
    const int line = FindAggLine(oldName);
    if (line < 0 || line >= static_cast<int>(Agg.EntArray.size())) {
        Report(oldName + " is not found in agg file");
        return false;
    }
    if (!CheckNewName(newName)) {
        return false;
    }
    // Another entry of the same name, case ignored, would share its work file (and confuse a
    // game on a file system that ignores case); the entry itself may change its case.
    const std::string folded = FoldCase(newName);
    for (std::size_t i = 0; i < Agg.EntArray.size(); ++i) {
        const std::string& other = Agg.EntArray[i].Name;
        if ((static_cast<int>(i) != line && FoldCase(other) == folded) || other == newName) {
            Report(newName + " is already in agg file");
            return false;
        }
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
    std::error_code ec;
    if (ThroughWorkFolder) {
        std::filesystem::rename(PathOf(Agg.TmpDir + oldName), PathOf(Agg.TmpDir + newName), ec);
    }
    if (ec) {
        Report("Unable to create " + newName);
        TakeBack();
        return false;
    }
    TOCArray& slot = Agg.EntArray[static_cast<std::size_t>(line)];
    slot.Name = newName;
    slot.Record.NameLen = static_cast<std::int32_t>(newName.size() + 1);
    log.AddLine("Done");
    if (RebuildOrReload()) {
        RefillAggLines();
    }
    return !Reported;
}

} // namespace qv
