// The backup of a file that a command replaces: FILE.bak beside it, the same file by a hard
// link (so it costs no copy and keeps the file's owner and mode), made without a moment in which
// FILE's own name is missing. Undo swaps the two, so that a second undo redoes.
#pragma once

#include <string>

namespace qv {

// The backup's path: path + ".bak", beside the file that path names (through a link).
std::string BackupPathOf(const std::string& path);
// The file that a replacement of path replaces: the one a link at path names.
std::string ReplacedFileOf(const std::string& path);

// The first half of keeping a backup, before path is replaced: a second name for the file that
// stands there now (a hard link; where the file system has none, a copy with the file's mode and
// owner). Empty on failure.
std::string LinkForBackup(const std::string& path);
// The second half, once path was replaced: that second name becomes the backup, replacing an
// older one in the same step.
bool PutBackupInPlace(const std::string& link, const std::string& path);

// Removes what a backup that was killed half way left beside path.
void RemoveStaleBackupLinks(const std::string& path);

// True when a backup of path exists (a plain file, not a link).
bool HasBackup(const std::string& path);
// Puts the backup in place of path and the file that was there in place of the backup, in one
// step where the system has one, else without a moment in which path is missing. False on
// failure, with both files as they were.
bool SwapWithBackup(const std::string& path);

} // namespace qv
