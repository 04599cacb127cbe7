/*
 * Loads, hands over, renews and drops the archive's table, and makes checks that come before a
 * rewrite. Loading runs through InFile, which a scope holds open while LoadDirectory fills the
 * table and the AGG list. LoadStamp ties the table to one state of the file on disk, and
 * UnchangedOnDisk compares it with a stamp taken afresh. Discard is the shared way back to nothing
 * loaded; it leaves AggFileName, so Reload can still be tried afterwards and only Close forgets
 * the path.
 */
#include "archive/AggArchive.h"

#include "archive/CommandLock.h"
#include "platform/Backup.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

namespace qv {

namespace fs = std::filesystem;

// Fields are filled only after both queries succeed, so a failure gives the default stamp (Size
// -1), never a half-filled one. Size -1 cannot match an existing file, not even an empty one,
// whose Size is 0.
TFileStamp StampOf(const std::string& path) {
    TFileStamp stamp;
    std::error_code ec;
    const auto size = fs::file_size(PathOf(path), ec);
    if (ec) {
        return stamp;
    }
    const auto modified = fs::last_write_time(PathOf(path), ec);
    if (ec) {
        return stamp;
    }
    stamp.Identity = IdentityOf(path);
    stamp.Size = static_cast<std::int64_t>(size);
    stamp.ModifiedTicks = static_cast<std::int64_t>(modified.time_since_epoch().count());
    return stamp;
}

TAggArchive::TAggArchive(TAggLines& aggLines, IEventLog& eventLog, IMessageBox& messages)
    : Lines(aggLines), Log(eventLog), Box(messages) {}

bool TAggArchive::OpenArchive(const std::string& path) {
    // Declared before the stream scope, so it is destroyed after it: the file is closed before the
    // lock is given back.
    const TCommandLock lock(*this, path, ELockMode::Shared);
    if (!lock) {
        return false;
    }
    const TStreamScope reading(InFile, InFile.OpenRead(path));
    if (!reading) {
        // Copied at once, because the calls below may overwrite errno before it is shown.
        const int error = errno;
        if (InFile.NotRegular()) {
            Box.Show("Not a regular file " + path);
        } else {
            Box.ShowFailure("Cannot open ", path, path, error);
        }
        return false;
    }
    // Set only once the file is open, so that a failed open leaves the earlier table paired with
    // its own path.
    AggFileName = path;
    return LoadDirectory();
}

// Unlike OpenArchive, this takes the path even when the file handed over is not open.
bool TAggArchive::LoadOpenedFile(TBinaryFile&& file, const std::string& path) {
    InFile = std::move(file);
    const TStreamScope reading(InFile, InFile.IsOpen());
    AggFileName = path;
    return reading && LoadDirectory();
}

// Takes no lock and leaves the table alone. A scope that failed is returned as well, so the caller
// must test it before reading.
TStreamScope TAggArchive::OpenArchiveFile() {
    TStreamScope reading(InFile, InFile.OpenRead(AggFileName));
    if (!reading) {
        Box.ShowFailure("Cannot open ", AggFileName, AggFileName, errno);
    }
    return reading;
}

void TAggArchive::TakeTable(TAggArchive& other, const std::string& path) {
    assert(&other.Lines == &Lines && "the table comes with the lines it was loaded into");
    AggFileName = path;
    AggHeader = other.AggHeader;
    FirstDirHeader = other.FirstDirHeader;
    DirHeaders = other.DirHeaders;
    DirCounts = other.DirCounts;
    DirChunkCount = other.DirChunkCount;
    EntArray = std::move(other.EntArray);
    Loaded = other.Loaded;
    // The stamp moves with the table, since other's file is the one now at path; the old stamp
    // would make UnchangedOnDisk report a change.
    LoadStamp = other.LoadStamp;
    // Discard would be wrong here: it clears the AGG list, which both archives share and which now
    // belongs to this table. The explicit clear is needed because a moved-from vector need not be
    // empty.
    other.EntArray.clear();
    other.Loaded = false;
}

// Slots are added in table order to keep line i naming slot i. Every line comes back unselected.
void TAggArchive::ShowTable() {
    Lines.Clear();
    for (const TOCArray& slot : EntArray) {
        Lines.Add(slot.Name);
    }
}

bool TAggArchive::Reload() {
    if (!AggFileName.empty() && OpenArchive(AggFileName)) {
        return true;
    }
    // A failed open leaves the old table loaded, so it has to be dropped here.
    Discard();
    return false;
}

void TAggArchive::StartNew(const std::string& path, const TAggArchive* like) {
    // like may be this archive: its layout is taken before it is discarded.
    TAggHeader header;
    TFirstDirHeader first;
    std::array<TChunkHeader, MaxDirChunks - 1> chunks{};
    int chunkCount = 1;
    if (like != nullptr) {
        header.Words = like->AggHeader.Words;
        // Only the capacity is taken over; NextChunk and UsedBytes stay 0, as they describe the
        // other archive's positions and entries.
        first.Chunk.ChunkSize = like->FirstDirHeader.Chunk.ChunkSize;
        // An archive with nothing loaded counts 0 chunks, but a new one needs its first.
        chunkCount = std::max(like->DirChunkCount, 1);
        // Chunk 0 lies in FirstDirHeader, so chunk c is at index c - 1: with 3 chunks, indexes 0
        // and 1 are copied.
        for (int chunk = 1; chunk < chunkCount; ++chunk) {
            chunks[chunk - 1].ChunkSize = like->DirHeaders[chunk - 1].ChunkSize;
        }
    }
    Discard();
    AggFileName = path;
    AggHeader = header;
    FirstDirHeader = first;
    DirHeaders = chunks;
    DirChunkCount = chunkCount;
    // A file that stands at path is replaced only when it stays the one seen now.
    LoadStamp = StampOf(path);
    Loaded = true;
}

void TAggArchive::Close() {
    Discard();
    AggFileName.clear();
}

bool TAggArchive::StopIfCancelled() {
    if (!CancelRequested()) {
        return false;
    }
    // Cancel is not null here, as CancelRequested tested it. The mark sits in the flag, so
    // archives given the same flag log the line once between them.
    if (!Cancel->Logged) {
        Cancel->Logged = true;
        Log.AddLine("Cancelled");
    }
    return true;
}

void TAggArchive::Discard() {
    Lines.Clear();
    EntArray.clear();
    // clear alone keeps the capacity; this asks for the memory of a large table to be released.
    EntArray.shrink_to_fit();
    AggHeader = {};
    FirstDirHeader = {};
    DirHeaders = {};
    DirChunkCount = 0;
    Loaded = false;
    LoadStamp = {};
}

std::string TAggArchive::RewriteBlocker() const {
    for (const TOCArray& slot : EntArray) {
        switch (slot.Problem) {
        case EEntryProblem::Damaged:
            return "Damaged entry " + slot.Name;
        case EEntryProblem::UnsafeName:
            return "Unsafe entry name " + slot.Name;
        case EEntryProblem::None:
            break;
        }
    }
    return {};
}

bool TAggArchive::UnchangedOnDisk() const {
    return Loaded && StampOf(AggFileName) == LoadStamp;
}

bool TAggArchive::LockArchive(const std::string& path, ELockMode mode) {
    const ELockResult result = Lock.Acquire(path, mode);
    const int error = errno;
    switch (result) {
    case ELockResult::Locked:
        return true;
    case ELockResult::CannotOpen:
        Box.ShowFailure("Cannot open ", path, path, error);
        return false;
    case ELockResult::NotRegular:
        Box.Show("Not a regular file " + path);
        return false;
    case ELockResult::InUse:
        break;
    }
    Box.Show("Archive in use " + path);
    return false;
}

// Can change the disk even when it refuses, since the backup is settled before the first test.
bool TAggArchive::CheckReplaceable() {
    // What a killed change or undo left of the backup is finished first: a pending name that
    // is a second name of the archive goes, and is no reason to refuse.
    SettleBackup(AggFileName);
    if (IsWriteProtected(AggFileName)) {
        // What the write would be refused with.
        Box.ShowFailure("Cannot create ", AggFileName, AggFileName, EACCES);
        return false;
    }
    if (LinkCount(AggFileName) > 1) {
        Box.Show("Archive has hard links " + AggFileName);
        return false;
    }
    // Found before anything is written, not after the new archive took the old one's place.
    if (KeepBackup && PathExists(AggFileName) && !BackupPlaceFree(AggFileName)) {
        // What the rename into its place would be refused with: a folder stands there, or a
        // file of another user's in a sticky folder.
        const std::string backup = BackupPathOf(AggFileName);
        Box.ShowFailure("Cannot create ", backup, backup, FolderExists(backup) ? EISDIR : EPERM);
        return false;
    }
    return true;
}

// With nothing loaded there is no stamp to compare, so the check passes. Loaded is tested first
// because UnchangedOnDisk returns false in that case, which would show a change that nobody made.
bool TAggArchive::CheckUnchangedOnDisk() {
    if (!Loaded || UnchangedOnDisk()) {
        return true;
    }
    Box.Show("Archive changed on disk " + AggFileName);
    return false;
}

} // namespace qv
