// Files of one folder written anew without ever leaving less than there was: each new content
// goes into a temporary file beside its target, reached through the folder's handle. Commit()
// puts every finished file on the disk, then renames each over its target and syncs the folder
// once. Until then every target is untouched; what is not committed is removed.
#pragma once

#include "platform/BinaryFile.h"
#include "platform/FileIdentity.h"
#include "platform/FolderHandle.h"
#include "platform/OwnerAndMode.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv {

class TReplacingFiles {
public:
    enum class EFolder {
        // A folder of the user's: a target with other names is refused, the new file takes
        // over the owner, group and mode of the one it replaces, and every file is durable
        // (new or not) before any rename, the renames once they are done.
        Users,
        // This program's private folder (the work folder): a new name is made in place; a file
        // there is a leftover that the new one takes the place of, whatever its names; files
        // stay private and nothing is synced, as nobody relies on them after a crash.
        Own,
    };
    TReplacingFiles(const TFolderHandle& folder, EFolder kind) : Folder(folder), Kind(kind) {}
    TReplacingFiles(const TReplacingFiles&) = delete;
    TReplacingFiles& operator=(const TReplacingFiles&) = delete;
    ~TReplacingFiles();

    // Start refuses a target that is file, or a link to it (the archive being read, say).
    void Protect(const TFileIdentity& file) { Protected = file; }
    // True when a file is protected (all zero is none).
    bool Protecting() const { return Protected != TFileIdentity{}; }

    // Starts the new content of the file name in out (a temporary file, private, 0600). False
    // when a file stands there that may not be written or, in a user's folder, that has other
    // names (hard links) that a rename would leave with the old content, or that is the
    // protected file, or when no temporary file can be made. A link at name is replaced by the
    // new file, never followed.
    bool Start(const std::string& name, TBinaryFile& out);
    // Ends the content started last: flushed, given what it takes over from the file it
    // replaces, closed. False (and the file dropped) on failure.
    bool Finish(TBinaryFile& out);
    // Drops the content started last: out closed, its temporary file removed.
    void Drop(TBinaryFile& out);
    // Drops every finished file.
    void Abandon();
    // Lets go of every file without removing it: the folder's own removal takes them.
    void Forget();

    struct TCommitted {
        bool Stopped = false;            // the check refused: every target as it was
        bool Cancelled = false;          // stop asked to leave the rest
        std::vector<std::string> Failed; // names whose target stays as it was
        std::vector<int> Errors;         // for each of them, the system's error of the call
    };
    // Puts every finished file in place. In a user's folder each is synced first, all of them
    // after the last was written; check, when given, is asked right before the first
    // rename and false keeps every target as it is. stop, when given, is asked before each
    // rename: true leaves the rest where they are, to the folder's removal (Cancelled).
    TCommitted Commit(const std::function<bool()>& check = {},
                      const std::function<bool()>& stop = {});
    // The system's error (an errno value) of the call that failed the last Start or Finish; 0
    // when none failed, or when Start refused a file that may not be replaced.
    int Error() const { return LastError; }
    // The temporary file's name of the content started last and not finished, else empty.
    const std::string& StartedTemporary() const { return CurrentTemporary; }

    // The name of a temporary file for target (a name or a path), as the clean-up of stale
    // ones knows them.
    static std::string TemporaryName(const std::string& target, unsigned attempt);
    // Removes what earlier replacements left in the folder when they were killed before their
    // end: plain files with one name that bear the temporary mark, of targets whose name stale
    // accepts, all but the one named keep.
    static void RemoveStale(const TFolderHandle& folder,
                            const std::function<bool(const std::string&)>& stale,
                            const std::string& keep = {});

private:
    // A temporary file is named target + TemporaryMark + three numbers joined by '-'.
    static constexpr std::string_view TemporaryMark = ".qvnew-";
    // True when text is three runs of digits joined by '-', as TemporaryName writes them.
    static bool IsTemporarySuffix(std::string_view text);
    // Puts the content of the file name of folder on the disk: the system's own call. 0, or
    // the error of the call that failed.
    static int SyncFile(const TFolderHandle& folder, const std::string& name);
    // True when a plain file with no other name stands at name in folder: the kind that the
    // clean-up of stale temporary files removes.
    static bool IsSoleFile(const TFolderHandle& folder, const std::string& name);
    // True when what stands at name may not be replaced (Start): a file that may not be
    // written, one that this kind of folder does not replace by a rename, or the protected
    // file. A link never is, unless it leads to the protected file. Keeps in Old what the new
    // file takes over from what stands there.
    bool RefusesReplacement(const std::string& name);
    // Gives out what it takes over from the file that it replaces at Current (the owner, group
    // and mode; nothing from a link), each only where it differs from what out has.
    bool TakeOver(TBinaryFile& out);
    // A descriptor of out's file kept open for its sync, which then needs no open by name;
    // none once as many are kept as the process may hold, or where the system keeps none.
    TFileDescriptor KeepForSync(TBinaryFile& out);

    // Syncs run this many at a time: a file system that keeps a journal commits the syncs that
    // wait together in one go, and the disk's cache is flushed once for all that wait, where one
    // after the other each would wait for a commit and a flush of its own.
    static constexpr std::size_t SyncsAtATime = 64;

    struct TFile {
        std::string Temporary;
        std::string Name;
        TFileDescriptor Kept; // the file open for its sync, or nothing
    };
    // Syncs each of files, many at a time: 0 for each one that was, else its error. Kept
    // descriptors are closed.
    static std::vector<int> SyncEach(const TFolderHandle& folder, std::vector<TFile>& files);
    const TFolderHandle& Folder;
    EFolder Kind;
    TFileIdentity Protected;
    std::string Current; // the name started last and not yet finished
    std::string CurrentTemporary;
    TOwnerAndMode Old; // what stood at Current when it was started
    int NewMode = -1;  // the mode of a new file of the user's, once asked
    std::vector<TFile> Finished;
    std::size_t KeptCount = 0;             // of Finished, with a descriptor kept
    std::optional<std::size_t> KeepAtMost; // descriptors kept at most, once asked
    int LastError = 0;
};

} // namespace qv
