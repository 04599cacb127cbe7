#include "workflows/EditSession.h"

#include "platform/Folders.h"
#include "platform/Paths.h"

namespace qv {

bool TEditSession::CreateArchive(const std::string& path, const TAggArchive* like, bool force) {
    StartCommand();
    if (FolderExists(path) || (PathExists(path) && IsWriteProtected(path))) {
        Report("Cannot create " + path);
        return false;
    }
    if (PathExists(path) && !force) {
        Report("File exists " + path);
        return false;
    }
    Agg.StartNew(path, like);
    Creating = true;
    if (!CheckWavsOutsideWorkFolder()) {
        Agg.Close();
        return false;
    }
    if (DryRun) {
        Agg.EventLog().AddLine("Would create " + path);
    } else if (!PrepareWorkFolder()) {
        Agg.Close();
        return false;
    }
    return AddSelectedWavs();
}

} // namespace qv
