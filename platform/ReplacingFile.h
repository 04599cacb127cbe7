// Writes one file anew without ever leaving less than there was: the replacing files of the
// target's folder (platform/ReplacingFiles.h) with one file in it. The new content goes into a
// temporary file in the target's folder, which Commit() syncs and renames over the target. Until
// then the target is untouched; a replacement that is dropped removes its temporary file.
#pragma once

#include "platform/BinaryFile.h"
#include "platform/FolderHandle.h"
#include "platform/ReplacingFiles.h"

#include <functional>
#include <memory>
#include <string>

namespace qv {

class TReplacingFile {
public:
    // out is the stream that receives the new content.
    explicit TReplacingFile(TBinaryFile& out) : Out(out) {}
    TReplacingFile(const TReplacingFile&) = delete;
    TReplacingFile& operator=(const TReplacingFile&) = delete;
    ~TReplacingFile();

    // Creates the temporary file (private, 0600) beside target. False when it cannot be
    // created, or when the target is a file that may not be written or that has other names
    // (hard links) that a rename would leave with the old content. A link at target is replaced
    // by the new file, unless followLinks asks to replace the file that the link names.
    bool Begin(const std::string& target, bool followLinks = false);
    // Flushes, gives the new file the target's owner, group and mode (platform/OwnerAndMode.h),
    // syncs, asks CheckBeforeRename, renames over the target and syncs the folder. False (and
    // the target as it was) on any failure.
    bool Commit();
    // Asked right before the rename; false keeps the target as it is and fails the commit
    // (StoppedBeforeRename() then tells why).
    std::function<bool()> CheckBeforeRename;
    bool StoppedBeforeRename() const { return Stopped; }
    // The system's error (an errno value) of the call that failed the last Begin or Commit; 0
    // when none is known.
    int Error() const { return LastError; }
    // The name of a temporary file for target, as the clean-up of stale ones knows them.
    static std::string TemporaryName(const std::string& target, unsigned attempt);
    // Drops the new content: closes and removes the temporary file.
    void Abandon();

    // Removes what earlier replacements of the same target left when they were killed before
    // their end (after Begin; the own temporary file stays).
    void RemoveStaleTemporaries() const;
    // The same without a replacement of its own: what killed replacements of target (or of the
    // file a link at target names) left beside it goes.
    static void RemoveStaleTemporariesOf(const std::string& target);

private:
    TBinaryFile& Out;
    std::string Target;
    std::string TempPath;
    TFolderHandle Folder;
    std::unique_ptr<TReplacingFiles> Files;
    bool Stopped = false;
    int LastError = 0;
};

} // namespace qv
