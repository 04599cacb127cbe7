// The backup of a file that a command replaces: FILE.bak beside it, the same file by a hard
// link (so it costs no copy and keeps the file's owner and mode), made without a moment in which
// FILE's own name is missing. Undo swaps the two, so that a second undo redoes.
//
// The rule that every step below keeps, at every moment and after a kill at any of them:
//
//     FILE.bak holds exactly the archive as it was before the last change that rewrote it, or
//     it does not exist. Undo puts back only such a backup.
//
// A change that keeps a backup gives the old file a pending name first (FILE.bak.qvnew-N-...,
// N the identity of the file it replaces), synced, then renames the new file over FILE, then
// the pending name over FILE.bak. A change without a backup sets FILE.bak aside under
// FILE.bak.qvold-N-... in the same way, and removes it once the new file is in place. A kill
// between the two renames is finished by the next command that rewrites FILE or undoes, under
// FILE's lock and before anything else (SettleBackup): when FILE is no longer file N, the
// change took place, so the pending backup becomes FILE.bak (or the set-aside one goes); when
// it still is, the change never happened, so the pending name goes (or the set-aside one is
// FILE.bak again). A pending backup that is itself no longer file N (the folder was copied
// file by file, which gives every file a new identity) is told by its bytes instead: FILE's
// bytes mean the change never happened. No order of the two renames avoids that moment (the
// backup first would drop the backup of the change before while the change may still fail), so
// it is made one that the next command can read. The pending name is synced before FILE's
// rename, so that a power cut that keeps the rename keeps the name too.
#pragma once

#include "platform/BinaryFile.h"
#include "platform/FileIdentity.h"

#include <string>

namespace qv {

// The backup's path: path + ".bak", beside the file that path names (through a link).
std::string BackupPathOf(const std::string& path);
// The file that a replacement of path replaces: the one a link at path names.
std::string ReplacedFileOf(const std::string& path);

// Finishes what a change or an undo that was killed between its renames left beside path, as
// the rule says (above), and removes what a kill before them left. The caller holds path's
// exclusive lock; a pending name that another running command holds locked is left alone.
void SettleBackup(const std::string& path);
// The same; kept for callers that only mean the clean-up.
void RemoveStaleBackupLinks(const std::string& path);

// True when a new backup can take FILE.bak's place by a rename: nothing stands there, or a
// file this user may replace (not a folder, not another user's file in a sticky folder).
bool BackupPlaceFree(const std::string& path);

// The first half of keeping a backup, before path is replaced: a pending name for the file that
// stands there now (a hard link; where the file system has none, a copy with the file's mode,
// owner and time), made durable. Empty on failure.
std::string LinkForBackup(const std::string& path);
// The second half, once path was replaced: that pending name becomes the backup, replacing an
// older one in the same step.
bool PutBackupInPlace(const std::string& link, const std::string& path);

// A change without a backup, before path is replaced: the backup there is set aside (durably),
// so that it is gone once the new file is in place. Empty when there is none to set aside.
std::string SetBackupAside(const std::string& path);
// After the replacement: the backup set aside goes.
void DropBackupSetAside(const std::string& aside);
// When the replacement failed: it is the backup again.
void PutBackBackupSetAside(const std::string& aside, const std::string& path);

// True when a backup of path exists (a plain file, not a link).
bool HasBackup(const std::string& path);

// What stands at path's backup, as undo sees it.
enum class EBackupKind {
    None,       // nothing, or the archive's own second name
    Acceptable, // a regular file with one name, of the archive's owner or of this user
    NotABackup, // anything else: a folder, a link, a FIFO, another user's file, more names
};
// Opens the backup (never through a link, never blocking) and checks it on the opened file;
// file is open on it when the answer is Acceptable, and identity tells which file it is.
EBackupKind OpenBackup(const std::string& path, TBinaryFile& file, TFileIdentity& identity);

// What Edit > Undo would do with path's backup: put back an older version (Undo), the newer one
// that an undo set aside (Redo), or nothing (None: no backup that undo accepts).
enum class EBackupUse { None, Undo, Redo };
EBackupUse BackupUseOf(const std::string& path);

// Puts the backup in place of path and the file that was there in place of the backup, in one
// step where the system has one, else without a moment in which path is missing and without a
// moment that SettleBackup cannot finish. False on failure, with both files as they were.
bool SwapWithBackup(const std::string& path);
// The same, only while the backup is still the file of identity (the one undo checked); false,
// with both files as they were, when another file took its name meanwhile.
bool SwapWithBackupFile(const std::string& path, const TFileIdentity& identity);

} // namespace qv
