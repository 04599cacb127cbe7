#include "workflows/EditSession.h"

#include "platform/Backup.h"
#include "platform/Folders.h"
#include "platform/Paths.h"

namespace qv {

bool TEditSession::UndoLastChange() {
    const TCommandScope scope(*this);
    const std::string path = Agg.AggFileName;
    if (path.empty()) {
        Report("No .agg file has been selected.");
        return false;
    }
    const std::string backup = BackupPathOf(path);
    if (!HasBackup(path)) {
        Report("No backup " + backup);
        return false;
    }
    // Only an archive goes back in place of the archive.
    {
        TAggLineList lines;
        TQuietLog quietLog;
        TQuietBox quietBox;
        TAggArchive probe(lines, quietLog, quietBox);
        if (!probe.OpenArchive(backup) || !probe.RewriteBlocker().empty()) {
            Report("Damaged agg file " + backup);
            return false;
        }
    }
    if (IsWriteProtected(ReplacedFileOf(path))) {
        Report("Cannot create " + path);
        return false;
    }
    // No other command reads or rewrites the archive while the two change places.
    if (!LockForCommand(path)) {
        return false;
    }
    Agg.EventLog().AddLine("Restoring " + FileNameOf(backup));
    if (!SwapWithBackup(path)) {
        Report("Cannot write " + path);
        return false;
    }
    Agg.EventLog().AddLine("Done");
    CommandLock.reset();
    if (!Agg.Reload()) {
        Reported = true;
    }
    return !Reported;
}

} // namespace qv
