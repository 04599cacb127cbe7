// The open archive: its header, directory and entry table, and the three operations on archive
// bytes (loading the directory, extracting entries, rebuilding the archive). It reports through
// the AGG list, the event log and the message box that its front end gives it.
#pragma once

#include "archive/AggFormat.h"
#include "archive/AggLines.h"
#include "archive/BlockCopier.h"
#include "archive/CancelFlag.h"
#include "archive/EntryTable.h"
#include "archive/Reporting.h"
#include "archive/Road.h"
#include "archive/StreamScope.h"
#include "archive/WorkFolderRemoval.h"
#include "platform/ArchiveLock.h"
#include "platform/BinaryFile.h"
#include "platform/FileIdentity.h"
#include "platform/FolderHandle.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qv {

class TReplacingFile;
class TReplacingFiles;

// Whether a rewrite changes an entry: only one that does turns the backup over; one that
// changes none (every file its command was given was refused) leaves the backup as it is.
enum class EEntries { Changed, Same };

// Identity, size and modification time of a file, to tell whether another program wrote it or
// put another file in its place.
struct TFileStamp {
    TFileIdentity Identity;
    std::int64_t Size = -1;
    std::int64_t ModifiedTicks = 0;
    bool operator==(const TFileStamp&) const = default;
};
TFileStamp StampOf(const std::string& path);

// The file by which a work folder is known as this program's own: what a folder with it holds
// besides folders was left by a run of the program, and the next rewrite removes it.
inline constexpr const char* WorkFolderMark = ".qvwork";

class TAggArchive {
public:
    TAggArchive(TAggLines& aggLines, IEventLog& eventLog, IMessageBox& messages);

    // Opens path and loads its directory. When the file cannot be opened the archive loaded
    // before stays loaded with its own path ("Cannot open " + path). False when nothing was
    // loaded from path.
    bool OpenArchive(const std::string& path);
    // Loads the directory of a file that the caller opened (file is taken over), known as path,
    // without a lock of its own. False when nothing was loaded.
    bool LoadOpenedFile(TBinaryFile&& file, const std::string& path);
    // Takes over the table that other loaded into this archive's own AGG list, as that of the
    // archive at path: other's file now stands there. Other is left with nothing loaded.
    void TakeTable(TAggArchive& other, const std::string& path);
    // Fills the AGG list from the table again, after another archive loaded into it.
    void ShowTable();
    // Loads the directory of AggFileName anew, as after a rebuild that failed. When that fails
    // nothing stays loaded: a table that no longer matches the file is never kept.
    bool Reload();
    // Starts a new archive at path with no entries, not yet on disk: header words 0 and one
    // directory chunk sized for its records, or, with like, the header words and the directory
    // chunks' capacities of that archive.
    void StartNew(const std::string& path, const TAggArchive* like = nullptr);
    // Forgets the archive: nothing is loaded afterwards.
    void Close();

    // The three ways to extract the selected AGG-list lines, each entry as prefix + name. Each
    // holds the shared lock and the archive open for its run. True when every selected entry
    // was written whole. They differ in what they check before the writing:
    // OpenAndExtractSelected: nothing more (a step of a command that checked already).
    bool OpenAndExtractSelected(const std::string& prefix);
    // ExtractSelectedIfUnchanged: the Extract command into the folder prefix; first checks that
    // the archive is still there and still the one the table was loaded from.
    bool ExtractSelectedIfUnchanged(const std::string& prefix);
    // ExtractToArchiveFolder: the Extract command into the archive's own folder.
    bool ExtractToArchiveFolder();
    // Reads slot i's content into memory (the extraction without a file); refused with a
    // message naming the entry when it is larger than limit bytes.
    bool ReadEntry(int i, std::vector<std::uint8_t>& content, std::uint32_t limit);

    // Writes the archive anew from the table: from the work files in TmpDir (each deleted once
    // packed, then the folder), or straight from the loaded archive, each slot from its stream
    // or from the ContentFile a replace or an add gave it. Both roads write the same bytes. Only
    // a complete new archive replaces the old one; on failure it is left as it was.
    bool RewriteArchive(ERoad road = ERoad::WorkFolder, EEntries entries = EEntries::Changed);
    // When the last directory chunk is exactly full as loaded (as a new archive's is, and as a
    // rewrite leaves one that it had to grow), the next rewrite writes it as large as what it then
    // holds: a chunk that an addition grew shrinks back when the entries leave again.
    void FitFullLastChunk();
    // Deletes the work file of every entry and the work folder when it is then empty, and lets
    // go of the work folder.
    void DeleteWorkFiles();

    // Takes the lock of the archive at path for a command (see platform/ArchiveLock.h); shows
    // why not ("Archive in use ", "Not a regular file ", "Cannot open " + path). Each lock
    // taken is given back by UnlockArchive; archive/CommandLock.h does both for a scope.
    bool LockArchive(const std::string& path, ELockMode mode);
    void UnlockArchive() { Lock.Release(); }
    // Shows why the archive file may not be rewritten ("Cannot create " + path when this user
    // may not write it, "Archive has hard links " + path when a rename would leave its other
    // names with the old content, "Cannot create " + the backup's path when a backup is to be
    // kept and what stands at its place cannot be replaced); true when it may. First finishes
    // what a killed change left of the backup.
    bool CheckReplaceable();

    // The first entry that keeps the archive from being rewritten, with its message; empty
    // when every entry is whole.
    std::string RewriteBlocker() const;
    // The check that every command that rewrites or reads the archive makes first: when another
    // program wrote the file since it was loaded, shows "Archive changed on disk " + path.
    bool CheckUnchangedOnDisk();
    // The file as it was loaded or last written: a front end that keeps what it read of the
    // entries tells by it when the archive was written anew.
    const TFileStamp& LoadedStamp() const { return LoadStamp; }

    // The front end's cancel request that the copy loops and steps poll; none by default.
    void SetCancelFlag(TCancelFlag* flag) { Cancel = flag; }
    // True when the command is to stop; logs "Cancelled" the first time.
    bool StopIfCancelled();
    bool CancelRequested() const { return Cancel != nullptr && Cancel->IsRequested(); }
    const TCancelFlag* CancelFlag() const { return Cancel; }
    // Whether the rebuild keeps the archive it replaces as a backup beside it.
    bool KeepBackup = false;
    // Whether loading puts a line for each entry in the list; off for a command that reads
    // the table only and selects nothing.
    bool ListsEntries = true;

    // The number of entries: the size of the table. FirstDirHeader.EntCount is only what the
    // loader read and checked, and what the rebuild writes.
    int EntCount() const { return static_cast<int>(EntArray.size()); }
    bool IsLoaded() const { return Loaded; }
    TAggLines& AggLines() { return Lines; }
    IEventLog& EventLog() { return Log; }
    IMessageBox& Messages() { return Box; }
    // True while a step reads or writes the archive: never between steps.
    bool StreamsOpen() const { return InFile.IsOpen() || OutFile.IsOpen(); }

    // State of the open archive.
    std::string AggFileName;
    std::string TmpDir;       // the work folder, with a trailing separator
    TFolderHandle WorkFolder; // TmpDir, opened and locked by the work folder's preparation
    // How a work folder goes once its command is done with it (archive/WorkFolderRemoval.h).
    TWorkFolderRemoval WorkFolderRemoval;
    // Removes the named files from the work folder, then its mark and the folder when it is
    // empty, and lets go of it; on a thread of its own when WorkFolderRemoval.InBackground.
    void CloseWorkFolder(std::vector<std::string> names);
    std::vector<TOCArray> EntArray;

    // The layout as the loader read it or the last rewrite planned it, to look at.
    const TAggHeader& Header() const { return AggHeader; }
    const TFirstDirHeader& FirstChunkHeader() const { return FirstDirHeader; }
    // The header of directory chunk c, 1 <= c < MaxDirChunks (chunk 0's is in the first one).
    const TChunkHeader& ChunkHeader(std::size_t c) const { return DirHeaders.at(c - 1); }
    int ChunkCount() const { return DirChunkCount; }
    // How many records the last rewrite planned into directory chunk c, 0 <= c < MaxDirChunks.
    std::int32_t RecordsInChunk(std::size_t c) const { return DirCounts.at(c); }
    // Where the first entry's stream starts in the archive the last rewrite planned.
    std::int64_t FirstStreamOffset() const { return DataStart; }

private:
    // The archive's file opened for reading until the returned scope ends; "Cannot open " +
    // the archive's path shown (and the scope false) when it cannot be opened.
    TStreamScope OpenArchiveFile();
    // Extracts as the public entry points do, from InFile, which the caller opened.
    bool ExtractSelectedFromOpenFile(const std::string& prefix);

    TAggHeader AggHeader;
    // The archive being read, open only for the scope of a step (TStreamScope), and the new
    // archive while a rewrite writes it.
    TBinaryFile InFile;
    TBinaryFile OutFile;
    std::array<std::int32_t, MaxDirChunks> DirCounts{};
    TFirstDirHeader FirstDirHeader;
    std::array<TChunkHeader, MaxDirChunks - 1> DirHeaders{};
    int DirChunkCount = 0;      // directory chunks the loader read
    std::int64_t DataStart = 0; // set by PlanDirectory

    // Reads header and directory from InFile, which its caller opened, into the state and the
    // AGG list. A damaged directory stops the load with a message and leaves no archive
    // loaded; damaged or unsafe entries are reported one by one and the archive still loads.
    bool LoadDirectory();
    void Discard();
    bool CheckEntries(TFileOffset fileSize);

    // Mends the header block of slot i (copy block 8): puts content bytes 8192 to 8203 back
    // where a second header stands in their place. False on a failed read.
    bool RestoreDisplacedBytes(std::uint8_t* block, int i);
    // Copies slot i's content from InFile to out.
    ECopyResult CopyEntryOut(int i, TBinaryFile& out);
    void RemoveStaleTemporariesIn(const TFolderHandle& folder) const;
    // Writes the entry of line i as a file of the extraction; false, with the message shown,
    // when it is refused or fails.
    bool ExtractEntry(int i, const std::string& prefix, TReplacingFiles& files, TBinaryFile& out);
    // Puts the extracted files in their places, or drops them all on a cancel; true when every
    // one took its place.
    bool EndExtraction(TReplacingFiles& files, const std::string& prefix, bool intoWorkFolder);
    // RestoreDisplacedBytes for a stream of size bytes whose content starts at content.
    bool RestoreDisplacedBytesAt(std::uint8_t* block, std::uint32_t size, TFileOffset content);

    // Rewrite steps, in the order RewriteArchive calls them.
    bool PlanDirectory();
    void AssignDataOffsets();
    bool WriteArchiveHeaders();
    // Writes slot i's data stream from its content, read from content.
    ECopyResult WriteEntryData(int i, TBinaryFile& content);
    // Puts slot i's second header into its header block, keeping the bytes it displaces.
    void EmbedChunkHeader(std::uint8_t* block, int i);

    // changes: the rewrite changes an entry, so the backup rotates (platform/Backup.h).
    bool WriteNewArchive(ERoad road, bool changes);
    // Plans the directory and checks that the new archive may be written and may replace the
    // archive on disk; shows why not.
    bool PlanNewArchive();
    // Puts the complete new archive written into out in the archive's place, keeping or
    // dropping the backup by the backup rule.
    bool PutNewArchiveInPlace(TReplacingFile& out, bool changes);
    // Packs slot i from its work file, read through workFile.
    bool PackWorkFile(int i, TBinaryFile& workFile);
    // Removes the work folder's mark and the folder when it is then empty.
    void RemoveWorkFolder();
    bool PackFromSource(int i, TFileOffset storedOffset);
    // Ends the packing of one entry read from source: "Done", or what broke it off.
    // error: the errno value of a write that failed.
    bool EndPacking(ECopyResult packed, const std::string& source, int error);
    ECopyResult CopyStoredEntry(int i, TFileOffset storedOffset);
    // Packs the entries from first on that lie one after the other in the loaded archive as the
    // rebuild lays them out (stored: their offsets there), read and written in one piece of
    // buffer with their new first headers put in: how many it packed (0: none, the next one
    // goes alone), -1 on a failure it reported.
    int PackStoredRun(int first, const std::vector<TFileOffset>& stored,
                      std::vector<std::uint8_t>& buffer);
    // Packs stored entry i the usual way, its line "Packing" already out: 1, or -1 on a failure
    // it reported.
    int PackAlone(int i, const std::vector<TFileOffset>& stored);

    // True when the file on disk is still the one that was loaded.
    bool UnchangedOnDisk() const;

    TAggLines& Lines;
    TCancelFlag* Cancel = nullptr;
    IEventLog& Log;
    IMessageBox& Box;
    TArchiveLock Lock;
    bool Loaded = false;
    TFileStamp LoadStamp;  // the file as it was loaded or last written
    int PlannedChunks = 0; // directory chunks PlanDirectory laid out
};

} // namespace qv
