#include "archive/AggArchive.h"
#include "archive/CommandLock.h"
#include "platform/Backup.h"
#include "platform/EntryNames.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "platform/ReplacingFile.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>

namespace qv {

namespace {

// A chunk that the plan filled beyond its loaded capacity is written as large as what it holds.
TChunkHeader WrittenChunkHeader(TChunkHeader planned) {
    planned.ChunkSize = std::max(planned.ChunkSize, planned.UsedBytes);
    return planned;
}

} // namespace

bool TAggArchive::RewriteArchive(ERoad road, EEntries entries) {
    const bool changes = entries == EEntries::Changed;
    // A new archive has no file to lock yet; one that appears meanwhile is not replaced (the
    // check before the rename sees it).
    std::optional<TCommandLock> lock;
    if (PathExists(AggFileName)) {
        lock.emplace(*this, AggFileName, ELockMode::Exclusive);
        if (!*lock) {
            return false;
        }
    }
    // Without a loaded table there is nothing to write the archive from (writing anyway would
    // put an empty archive over a damaged one), and without a work folder nothing to pack.
    if (!Loaded || (road == ERoad::WorkFolder && !WorkFolder.IsOpen())) {
        return false;
    }
    if (!WriteNewArchive(road, changes)) {
        return false;
    }
    if (road == ERoad::WorkFolder) {
        // Each work file went once it was packed: only the folder is left to remove.
        RemoveWorkFolder();
    } else {
        for (TOCArray& slot : EntArray) {
            slot.Source = EContentSource::Archive;
            slot.ContentFile.clear();
            slot.ContentBytes.reset();
        }
    }
    return true;
}

bool TAggArchive::PlanNewArchive() {
    if (const std::string blocker = RewriteBlocker(); !blocker.empty()) {
        Box.Show(blocker);
        return false;
    }
    if (!PlanDirectory()) {
        return false;
    }
    TFileOffset size = DataStart;
    for (int i = 0; i < EntCount(); ++i) {
        size += StreamSpan(EntArray[i].Record.DataSize);
    }
    if (size > MaxArchiveSize) {
        Box.Show("Archive too large " + AggFileName);
        return false;
    }
    return CheckReplaceable();
}

bool TAggArchive::WriteNewArchive(ERoad road, bool changes) {
    if (!PlanNewArchive()) {
        return false;
    }
    // Straight from the archive, each entry that keeps its content is read from its stream in
    // the loaded file, where its offset says before the new offsets are set.
    std::vector<TFileOffset> stored;
    const bool fromArchive =
        std::any_of(EntArray.begin(), EntArray.end(),
                    [](const TOCArray& slot) { return slot.Source == EContentSource::Archive; });
    std::optional<TStreamScope> reading;
    if (road == ERoad::Direct && fromArchive) {
        for (const TOCArray& slot : EntArray) {
            stored.push_back(slot.Record.DataOffset);
        }
        reading.emplace(OpenArchiveFile());
        if (!*reading) {
            return false;
        }
    }
    stored.resize(EntArray.size()); // a new archive reads nothing from a file of its own
    AssignDataOffsets();

    // The new archive goes into a file beside the old one, which it replaces only once it is
    // complete and on the disk.
    TReplacingFile out(OutFile);
    if (!out.Begin(AggFileName, /*followLinks=*/true)) {
        Box.ShowFailure("Cannot create ", AggFileName, AggFileName, out.Error());
        return false;
    }
    // What a rebuild that was killed left beside the archive goes now.
    out.RemoveStaleTemporaries();
    AggHeader.DirOffset = static_cast<std::int32_t>(AggHeaderSize);
    if (StopIfCancelled()) {
        return false;
    }
    if (!WriteArchiveHeaders()) {
        Box.ShowFailure("Cannot write ", AggFileName, AggFileName, errno);
        return false;
    }
    std::uint64_t dataBytes = 0;
    for (const TOCArray& slot : EntArray) {
        dataBytes += slot.Record.DataSize;
    }
    Log.WorkAhead(EntCount(), dataBytes);
    TBinaryFile workFile;                // one stream, and its buffer, for every work file in turn
    std::vector<std::uint8_t> runBuffer; // one piece for every run of stored entries in turn
    for (int i = 0; i < EntCount();) {
        if (StopIfCancelled()) {
            return false;
        }
        if (road == ERoad::Direct && fromArchive) {
            const int run = PackStoredRun(i, stored, runBuffer);
            if (run < 0) {
                return false;
            }
            if (run > 0) {
                i += run;
                continue;
            }
        }
        const bool packed = road == ERoad::WorkFolder
                                ? PackWorkFile(i, workFile)
                                : PackFromSource(i, stored[static_cast<std::size_t>(i)]);
        if (!packed) {
            return false;
        }
        Log.EntryDone(EntArray[i].Record.DataSize);
        ++i;
    }
    // The last moment at which a cancel leaves the old archive: from here on the command ends.
    if (StopIfCancelled()) {
        return false;
    }
    // Every entry is packed: the old archive is read no more, and is closed before it is
    // replaced (on Windows an open file cannot be renamed over).
    reading.reset();
    return PutNewArchiveInPlace(out, changes);
}

bool TAggArchive::PutNewArchiveInPlace(TReplacingFile& out, bool changes) {
    // The backup rule (platform/Backup.h). A rewrite that changes no entry leaves the backup as
    // it is; a commit that fails undoes either step.
    std::string backupLink;
    std::string backupAside;
    if (changes && FileExists(AggFileName)) {
        if (KeepBackup) {
            backupLink = LinkForBackup(AggFileName);
            if (backupLink.empty()) {
                const std::string backup = BackupPathOf(AggFileName);
                Box.ShowFailure("Cannot create ", backup, backup, errno);
                return false;
            }
        } else {
            backupAside = SetBackupAside(AggFileName);
        }
    }
    // Another program's write meanwhile is not overwritten from a stale table.
    out.CheckBeforeRename = [this] { return UnchangedOnDisk(); };
    if (!out.Commit()) {
        const int error = out.Error();
        if (!backupLink.empty()) {
            DeleteFile(backupLink);
        }
        if (!backupAside.empty()) {
            PutBackBackupSetAside(backupAside, AggFileName);
        }
        if (out.StoppedBeforeRename()) {
            Box.Show("Archive changed on disk " + AggFileName);
        } else {
            Box.ShowFailure("Cannot write ", AggFileName, AggFileName, error);
        }
        return false;
    }
    if (!backupLink.empty() && !PutBackupInPlace(backupLink, AggFileName)) {
        const std::string backup = BackupPathOf(AggFileName);
        Box.ShowFailure("Cannot create ", backup, backup, errno);
    }
    if (!backupAside.empty()) {
        DropBackupSetAside(backupAside);
    }
    LoadStamp = StampOf(AggFileName);
    return true;
}

bool TAggArchive::PackWorkFile(int i, TBinaryFile& workFile) {
    const std::string path = TmpDir + EntArray[i].Name;
    // A work file is read only when it is a file of its own in the work folder: no link, no
    // other name.
    if (!workFile.Adopt(WorkFolder.OpenSoleFile(EntArray[i].Name), false)) {
        Box.ShowFailure("Cannot open ", path, path, errno);
        return false;
    }
    Log.AddLine("Packing " + EntArray[i].Name);
    const ECopyResult packed = WriteEntryData(i, workFile);
    const int error = errno; // of a write that failed
    workFile.Close();
    // Packed, the work file is needed no more: gone now, its bytes need never reach the disk.
    if (packed == ECopyResult::Done) {
        WorkFolder.Remove(EntArray[i].Name);
    }
    return EndPacking(packed, path, error);
}

bool TAggArchive::PackFromSource(int i, TFileOffset storedOffset) {
    const TOCArray& slot = EntArray[i];
    ECopyResult packed = ECopyResult::Done;
    std::string source = AggFileName;
    if (slot.Source == EContentSource::Archive) {
        Log.AddLine("Packing " + slot.Name);
        packed = CopyStoredEntry(i, storedOffset);
    } else {
        source = slot.ContentFile;
        TBinaryFile file;
        if (slot.ContentBytes ? !file.OpenMemoryRead(*slot.ContentBytes) : !file.OpenRead(source)) {
            Box.ShowFailure("Cannot open ", source, source, errno);
            return false;
        }
        Log.AddLine((slot.Source == EContentSource::Replacement ? "Replacing " : "Adding ") +
                    slot.Name);
        // The directory was planned for the size the file had when it was chosen.
        packed =
            file.Size() == slot.Record.DataSize ? WriteEntryData(i, file) : ECopyResult::ReadFailed;
    }
    return EndPacking(packed, source, errno);
}

bool TAggArchive::EndPacking(ECopyResult packed, const std::string& source, int error) {
    switch (packed) {
    case ECopyResult::Done:
        Log.AddLine("Done");
        return true;
    case ECopyResult::Cancelled:
        StopIfCancelled();
        return false;
    case ECopyResult::ReadFailed:
        Box.Show("Cannot read " + source);
        return false;
    case ECopyResult::WriteFailed:
        break;
    }
    Box.ShowFailure("Cannot write ", AggFileName, AggFileName, error);
    return false;
}

// Writes slot i's stream from its stream in the loaded archive (InFile) at storedOffset. A
// stream laid out as the rebuild lays it out is copied as it stands after its first header; any
// other (the older layouts, a block 8 mended from elsewhere) is read as the extraction reads it
// and written as the rebuild writes it, so that both give the same bytes as the work folder.
ECopyResult TAggArchive::CopyStoredEntry(int i, TFileOffset storedOffset) {
    TOCArray& slot = EntArray[i];
    const std::uint32_t size = slot.Record.DataSize;
    const TChunkHeaderBytes first = Encode(FirstDataHeader(slot.Record.DataOffset, size));
    if (!OutFile.Write(first.data(), first.size())) {
        return ECopyResult::WriteFailed;
    }
    const TFileOffset content = ContentStart(storedOffset);
    if (!InFile.SkipTo(content)) {
        return ECopyResult::ReadFailed;
    }
    bool asRebuilt = true;
    const ECopyResult copied = CopyBlocks(
        InFile, OutFile, size,
        [this, i, size, content, &asRebuilt](std::uint8_t* block) {
            if (IsSecondDataHeader(size, block + SecondHeaderInBlock)) {
                return true; // the displaced bytes follow the content
            }
            asRebuilt = false;
            if (!RestoreDisplacedBytesAt(block, size, content)) {
                return false;
            }
            EmbedChunkHeader(block, i);
            return true;
        },
        Cancel);
    if (copied != ECopyResult::Done) {
        return copied;
    }
    if (!HasTwoChunks(size)) {
        return ECopyResult::Done;
    }
    if (asRebuilt && !InFile.Read(slot.DisplacedBytes.data(), slot.DisplacedBytes.size())) {
        return ECopyResult::ReadFailed;
    }
    return OutFile.Write(slot.DisplacedBytes.data(), slot.DisplacedBytes.size())
               ? ECopyResult::Done
               : ECopyResult::WriteFailed;
}

void TAggArchive::DeleteWorkFiles() {
    if (!WorkFolder.IsOpen()) {
        return;
    }
    std::vector<std::string> names;
    names.reserve(EntArray.size());
    for (const TOCArray& slot : EntArray) {
        names.push_back(slot.Name);
    }
    CloseWorkFolder(std::move(names));
}

void TAggArchive::CloseWorkFolder(std::vector<std::string> names) {
    WorkFolderRemoval.Remove(std::move(WorkFolder), std::move(names), WorkFolderMark, TmpDir);
}

void TAggArchive::RemoveWorkFolder() {
    if (WorkFolder.IsOpen()) {
        WorkFolder.RemoveMark(WorkFolderMark);
    }
    RemoveFolderIfEmpty(TmpDir);
    // Removed first: one who waits for the folder finds it gone and makes a new one.
    WorkFolder.Close();
}

bool TAggArchive::WriteArchiveHeaders() {
    Log.AddLine("Writing agg headers");
    const TAggHeaderBytes header = Encode(AggHeader);
    TFirstDirHeader written = FirstDirHeader;
    written.Chunk = WrittenChunkHeader(FirstDirHeader.Chunk);
    const TFirstDirHeaderBytes first = Encode(written);
    // The directory goes out in large pieces gathered here, not record by record.
    constexpr std::size_t PieceBytes = 1024 * 1024;
    std::vector<std::uint8_t> piece;
    piece.reserve(PieceBytes + MaxNameLen + 64);
    const auto put = [&piece](const auto& bytes) {
        piece.insert(piece.end(), bytes.begin(), bytes.end());
    };
    const auto flush = [this, &piece] {
        const bool out = OutFile.Write(piece.data(), piece.size());
        piece.clear();
        return out;
    };
    put(header);
    put(first);
    int slot = 0;
    for (int chunk = 0; chunk < PlannedChunks; ++chunk) {
        if (chunk > 0) {
            put(Encode(WrittenChunkHeader(DirHeaders[chunk - 1])));
        }
        for (int k = 0; k < DirCounts[chunk]; ++k, ++slot) {
            const TOCArray& entry = EntArray[slot];
            // The plan has made sure that every name has its bytes.
            const std::optional<std::string> name = StoredEntryName(entry.Name);
            if (!name) {
                return false;
            }
            put(Encode(entry.Record));
            put(*name);
            piece.push_back(0);
            if (piece.size() >= PieceBytes && !flush()) {
                return false;
            }
        }
    }
    if (!flush()) {
        return false;
    }
    Log.AddLine("Done");
    return true;
}

ECopyResult TAggArchive::WriteEntryData(int i, TBinaryFile& content) {
    TOCArray& slot = EntArray[i];
    const std::uint32_t size = slot.Record.DataSize;
    const TChunkHeaderBytes first = Encode(FirstDataHeader(slot.Record.DataOffset, size));
    if (!OutFile.Write(first.data(), first.size())) {
        return ECopyResult::WriteFailed;
    }
    const ECopyResult copied = CopyBlocks(
        content, OutFile, size,
        [this, i](std::uint8_t* block) {
            EmbedChunkHeader(block, i);
            return true;
        },
        Cancel);
    if (copied != ECopyResult::Done) {
        return copied;
    }
    if (HasTwoChunks(size) &&
        !OutFile.Write(slot.DisplacedBytes.data(), slot.DisplacedBytes.size())) {
        return ECopyResult::WriteFailed;
    }
    return ECopyResult::Done;
}

void TAggArchive::EmbedChunkHeader(std::uint8_t* block, int i) {
    TOCArray& slot = EntArray[i];
    std::uint8_t* header = block + SecondHeaderInBlock;
    std::copy(header, header + DisplacedByteCount, slot.DisplacedBytes.begin());
    const TChunkHeaderBytes second = Encode(SecondDataHeader(slot.Record.DataSize));
    std::copy(second.begin(), second.end(), header);
}

} // namespace qv
