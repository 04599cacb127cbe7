#include "workflows/EditSession.h"

#include "platform/FolderHandle.h"
#include "platform/Folders.h"
#include "platform/Paths.h"

#include <algorithm>
#include <unistd.h>
#include <vector>

namespace qv {

void TEditSession::SelectAllAggLines() {
    TAggLines& lines = Agg.AggLines();
    for (int i = 0; i < lines.Count(); ++i) {
        lines.SetSelected(i, true);
    }
}

namespace {

// True when the folder bears the program's mark; then every file in it but the mark, left by a
// run that was killed before its end, is removed.
bool ClearWhatARunLeft(const TFolderHandle& folder,
                       const std::vector<TFolderHandle::TName>& names) {
    const bool marked = std::any_of(names.begin(), names.end(), [](const auto& n) {
        return n.Name == WorkFolderMark && !n.IsFolder;
    });
    if (marked) {
        for (const TFolderHandle::TName& name : names) {
            if (!name.IsFolder && name.Name != WorkFolderMark) {
                folder.Remove(name.Name);
            }
        }
    }
    return marked;
}

} // namespace

void TEditSession::RemoveLeftWorkFolder() {
    const std::string path = WorkFolderPath();
    if (!PathExists(path)) {
        return;
    }
    // Only a folder that is safe to work in and that no other command uses now; a folder of
    // the user's is left as it is.
    TFolderHandle folder;
    bool created = false;
    if (folder.OpenPrivate(path, created, std::chrono::milliseconds(0)) !=
        TFolderHandle::EPrivate::Ready) {
        return;
    }
    if (created || ClearWhatARunLeft(folder, folder.Names())) {
        folder.Remove(WorkFolderMark);
        RemoveFolderIfEmpty(path);
    }
}

bool TEditSession::PrepareWorkFolder() {
    const std::string path = WorkFolderPath();
    TFolderHandle& folder = Agg.WorkFolder;
    bool created = false;
    switch (folder.OpenPrivate(path, created)) {
    case TFolderHandle::EPrivate::Ready:
        break;
    case TFolderHandle::EPrivate::Unsafe:
        Report("Unsafe work folder " + path);
        return false;
    case TFolderHandle::EPrivate::InUse:
        Report("Work folder in use " + path);
        return false;
    case TFolderHandle::EPrivate::CannotCreate:
        Report("Cannot create " + path);
        return false;
    }
    Agg.TmpDir = FolderPrefix(path);
    const std::vector<TFolderHandle::TName> names = folder.Names();
    if (!ClearWhatARunLeft(folder, names) && (created || names.empty())) {
        // A folder from before that holds files of the user's is used as it is, and what it
        // holds is left alone.
        const int mark = folder.CreateFile(WorkFolderMark);
        if (mark >= 0) {
            ::close(mark);
        }
    }
    return true;
}

} // namespace qv
