// What a folder handle does the same on every system: opening the folder that the user named,
// and removing a mark only after the removals before it. The system's own calls are in its
// FolderHandle.cpp.
#include "platform/FolderHandle.h"

namespace qv {

bool TFolderHandle::Open(const std::string& path) {
    Close();
    Fd.Reset(OpenFolder(path.empty() ? "." : path));
    if (!Fd.IsOpen()) {
        return false;
    }
    FolderPath = path;
    return true;
}

void TFolderHandle::RemoveMark(const std::string& name) const {
    Sync();
    Remove(name);
}

} // namespace qv
