// Tests for, creation and removal of folders.
#pragma once

#include <string>

namespace qv {

bool FolderExists(const std::string& path);
// Creates the folder when it does not exist; true when it exists afterwards.
bool EnsureFolder(const std::string& path);
// Removes the folder when it is empty; silently leaves it otherwise.
void RemoveFolderIfEmpty(const std::string& path);
// Deletes a file (never a folder); false when it could not be removed.
bool DeleteFile(const std::string& path);
// True when anything (a file, a folder, a link) stands at path.
bool PathExists(const std::string& path);
// True when the folder's file system tells "a" from "A".
bool FolderTellsCase(const std::string& folder);

} // namespace qv
