// What the disk holds: tests for files and folders, creation and removal of folders, deletion
// of files.
#pragma once

#include <string>

namespace qv {

bool FolderExists(const std::string& path);
// True when path names an existing file in an existing folder.
bool FileExists(const std::string& path);
// Removes the folder when it is empty; silently leaves it otherwise.
void RemoveFolderIfEmpty(const std::string& path);
// Deletes a file (never a folder); false when it could not be removed.
bool DeleteFile(const std::string& path);
// True when anything (a file, a folder, a link) stands at path.
bool PathExists(const std::string& path);
// True when the folder's file system tells "a" from "A". When it cannot be found out, false:
// the careful answer for callers that keep names apart.
bool FolderTellsCase(const std::string& folder);
// True when a file stands at path that may not be written: its owner made it read-only, or this
// user has no right to write it.
bool IsWriteProtected(const std::string& path);
// True when path is a symbolic link.
bool IsLink(const std::string& path);
// True when both paths name one existing folder.
bool SameFolder(const std::string& a, const std::string& b);
// Makes a rename or link in path's folder durable where the system allows it.
void SyncFolderOf(const std::string& path);

} // namespace qv
