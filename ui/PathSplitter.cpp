/*
 * Turns a path into folder and file name, and on request checks both on disk before handing them
 * back.
 */
#include "ui/PathSplitter.h"

#include "platform/Folders.h"
#include "platform/Paths.h"
#include "ui/PlatformError.h"

namespace qvui {

TPathParts PathPartsOf(const std::string& path) {
    return TPathParts{qv::FolderOf(path), qv::FileNameOf(path)};
}

void CheckPathParts(const TPathParts& parts, const std::string& path) {
    // Tested before the file, so a missing folder is reported as such and not as a missing file.
    if (!qv::FolderExists(parts.Folder)) {
        RaisePlatformError("Path not found: " + parts.Folder);
    }
    if (parts.FileName.empty() || !qv::FileExists(path)) {
        RaisePlatformError("File not found: " + path);
    }
}

TPathParts SplitPath(const std::string& path) {
    TPathParts parts = PathPartsOf(path);
    CheckPathParts(parts, path);
    return parts;
}

} // namespace qvui
