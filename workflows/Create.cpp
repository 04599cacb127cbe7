#include "workflows/EditSession.h"

#include "platform/FolderHandle.h"
#include "platform/Folders.h"
#include "platform/Paths.h"

#include <cerrno>

namespace qv {

bool TEditSession::CreateArchive(const std::string& path, const TAggArchive* like, bool force) {
    const TCommandScope scope(*this);
    // Two creates of one new name would each take the other's temporary file for one that a
    // killed run left: the folder is locked while a new name is made in it, and the loser finds
    // the file that the winner made.
    TFolderHandle folder;
    if (!PathExists(path)) {
        if (!folder.Open(FolderOf(path))) {
            ReportFailure("Cannot create ", path, path, errno);
            return false;
        }
        if (!folder.Lock(ELockMode::Exclusive)) {
            Report("Archive in use " + path);
            return false;
        }
    }
    // What the write would be refused with.
    if (FolderExists(path)) {
        ReportFailure("Cannot create ", path, path, EISDIR);
        return false;
    }
    if (PathExists(path) && IsWriteProtected(path)) {
        ReportFailure("Cannot create ", path, path, EACCES);
        return false;
    }
    if (PathExists(path)) {
        if (!force) {
            Report("File exists " + path);
            return false;
        }
        // The file that is replaced is held as an archive that is rewritten.
        if (!LockForCommand(path)) {
            return false;
        }
    }
    Agg.StartNew(path, like);
    Creating = true;
    // What keeps the file that stands there from being replaced is found before any work.
    if (!DryRun && PathExists(path) && !Agg.CheckReplaceable()) {
        Reported = true;
        Agg.Close();
        return false;
    }
    if (!CheckWavFiles()) {
        Agg.Close();
        return false;
    }
    if (DryRun) {
        Agg.EventLog().AddLine("Would create " + path);
    } else if (Road == ERoad::WorkFolder && !PrepareWorkFolder()) {
        Agg.Close();
        return false;
    }
    return AddSelectedWavs();
}

} // namespace qv
