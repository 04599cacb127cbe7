#include "workflows/EditSession.h"

#include "platform/Folders.h"
#include "platform/Paths.h"

namespace qv {

void TEditSession::SelectAllAggLines() {
    TAggLines& lines = Agg.AggLines();
    for (int i = 0; i < lines.Count(); ++i) {
        lines.SetSelected(i, true);
    }
}

bool TEditSession::PrepareWorkFolder() {
    const std::string path = WorkFolderPath();
    // A work folder left from before is used as it is, with whatever it holds.
    if (!EnsureFolder(path)) {
        Report("Cannot create " + path);
        return false;
    }
    Agg.TmpDir = FolderPrefix(path);
    return true;
}

} // namespace qv
