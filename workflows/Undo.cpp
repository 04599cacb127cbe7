#include "workflows/EditSession.h"

#include "platform/Backup.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "platform/ReplacingFile.h"

#include <cerrno>
#include <utility>

namespace qv {

bool TEditSession::UndoLastChange() {
    const TCommandScope scope(*this);
    const std::string path = Agg.AggFileName;
    if (path.empty()) {
        Report("No .agg file has been selected.");
        return false;
    }
    const std::string backup = BackupPathOf(path);
    // Everything below looks at the files under the lock: a backup that another program swapped
    // for another file while undo waited for the lock is seen as it is now.
    if (!LockForCommand(path)) {
        return false;
    }
    // A change or an undo that was killed between its renames is finished first, and what a
    // killed change left of its new archive goes, as the next rewrite would take it away.
    SettleBackup(path);
    TReplacingFile::RemoveStaleTemporariesOf(path);
    // The backup rule (platform/Backup.h): only a backup of this archive goes back in its
    // place, checked on the file that is opened, not by name.
    TBinaryFile file;
    TFileIdentity identity;
    switch (OpenBackup(path, file, identity)) {
    case EBackupKind::None:
        Report("No backup " + backup);
        return false;
    case EBackupKind::NotABackup:
        Report("Not a backup " + backup);
        return false;
    case EBackupKind::Acceptable:
        break;
    }
    // Only an archive goes back in place of the archive. Its table, loaded once into the AGG
    // list, is the archive's once it stands there; a refusal shows the archive's own again.
    TQuietLog quietLog;
    TQuietBox quietBox;
    TAggArchive restored(Agg.AggLines(), quietLog, quietBox);
    const auto refuse = [&](const std::string& message) {
        Agg.ShowTable();
        Report(message);
        return false;
    };
    if (!restored.LoadOpenedFile(std::move(file), backup) || !restored.RewriteBlocker().empty()) {
        return refuse("Not a backup " + backup);
    }
    if (IsWriteProtected(ReplacedFileOf(path))) {
        Agg.ShowTable();
        ReportFailure("Cannot create ", path, path, EACCES); // what the write would get
        return false;
    }
    Agg.EventLog().AddLine("Restoring " + FileNameOf(backup));
    if (!SwapWithBackupFile(path, identity)) {
        const int error = errno;
        if (IdentityOf(backup) != identity) {
            return refuse("Not a backup " + backup);
        }
        // As a rewrite of the archive tells it.
        Agg.ShowTable();
        ReportFailure("Cannot create ", path, path, error);
        return false;
    }
    Agg.EventLog().AddLine("Done");
    CommandLock.reset();
    Agg.TakeTable(restored, path);
    // Written meanwhile (it was no locked file while it was the backup): read as it is now.
    if (StampOf(path) != Agg.LoadedStamp() && !Agg.Reload()) {
        Reported = true;
    }
    return !Reported;
}

} // namespace qv
