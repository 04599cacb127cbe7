// The path splitter: a full path into its folder and file name, failing when either has gone.
#pragma once

#include <string>

namespace qvui {

struct TPathParts {
    std::string Folder;   // without a trailing separator; "/" for the root folder
    std::string FileName; // the last component
};

// Splits without looking at the disk.
TPathParts PathPartsOf(const std::string& path);
// Raises "Path not found: " + folder or "File not found: " + path when the folder or the file
// does not exist.
void CheckPathParts(const TPathParts& parts, const std::string& path);
// Both of the above.
TPathParts SplitPath(const std::string& path);

} // namespace qvui
