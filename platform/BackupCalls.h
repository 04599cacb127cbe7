// The system's own calls that the backup's steps (BackupSteps.cpp) are made of; each system has
// them in its Backup.cpp. Only the backup uses them.
#pragma once

#include "platform/FileIdentity.h"

#include <filesystem>
#include <string>
#include <system_error>

namespace qv::backup {

// Renames from over to, replacing what stands there, made durable where the system writes a
// rename through.
void RenameOver(const std::filesystem::path& from, const std::filesystem::path& to,
                std::error_code& ec);
// Gives file a second name, link.
void HardLink(const std::filesystem::path& file, const std::filesystem::path& link,
              std::error_code& ec);
// True when another running command holds the file at path locked: a pending name of the file
// it is replacing is no leftover.
bool LockedByAnother(const std::string& path);
// True when another program holds the file at path open without leave to rename or delete it:
// no rename over it, nor of it, can be done now, and no second name of it removed.
bool HeldAgainstRename(const std::string& path);
// Gives the copy (open at descriptor to) the modification time of its source (descriptor from),
// where the system keeps one that a second name would tell.
void CopyTimes(int from, int to);

enum class EExchange {
    Done,        // the two names were exchanged
    Failed,      // both files as they were
    Unsupported, // the system has no exchange of two names here: the three steps, then
};
// Exchanges the names file and backup in one step, only while backup is still the file of
// identity.
EExchange ExchangeWithBackup(const std::string& file, const std::string& backup,
                             const TFileIdentity& identity);

} // namespace qv::backup
