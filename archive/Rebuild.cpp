#include "archive/AggArchive.h"
#include "platform/Backup.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "platform/ReplacingFile.h"

#include <algorithm>

namespace qv {

bool TAggArchive::RebuildArchive() {
    InFile.Close();
    // Without a loaded table there is nothing to write the archive from (writing anyway would
    // put an empty archive over a damaged one), and without a work folder nothing to pack.
    if (!Loaded || TmpDir.empty()) {
        return false;
    }
    if (const std::string blocker = RewriteBlocker(); !blocker.empty()) {
        Box.Show(blocker);
        return false;
    }
    if (!PlanDirectory()) {
        return false;
    }
    std::int64_t size = DataStart;
    for (int i = 0; i < EntCount(); ++i) {
        size += StreamSpan(EntArray[i].Record.DataSize);
    }
    if (size > MaxArchiveSize) {
        Box.Show("Archive too large " + AggFileName);
        return false;
    }
    AssignDataOffsets();

    // The new archive goes into a file beside the old one, which it replaces only once it is
    // complete and on the disk.
    TReplacingFile out(OutFile);
    if (!out.Begin(AggFileName, /*followLinks=*/true)) {
        Box.Show("Cannot create " + AggFileName);
        return false;
    }
    // What a rebuild that was killed left beside the archive goes now.
    out.RemoveStaleTemporaries();
    RemoveStaleBackupLinks(AggFileName);
    AggHeader.DirOffset = static_cast<std::int32_t>(AggHeaderSize);
    if (StopIfCancelled()) {
        return false;
    }
    if (!WriteArchiveHeaders()) {
        Box.Show("Cannot write " + AggFileName);
        return false;
    }
    for (int i = 0; i < EntCount(); ++i) {
        if (StopIfCancelled()) {
            return false;
        }
        const std::string path = TmpDir + EntArray[i].Name;
        if (!InFile.OpenRead(path)) {
            Box.Show("Cannot open " + path);
            return false;
        }
        Log.AddLine("Packing " + EntArray[i].Name);
        const bool packed = WriteEntryData(i);
        InFile.Close();
        if (!packed) {
            if (PackResult == ECopyResult::Cancelled) {
                StopIfCancelled();
                return false;
            }
            Box.Show(PackResult == ECopyResult::ReadFailed ? "Cannot read " + path
                                                           : "Cannot write " + AggFileName);
            return false;
        }
        Log.AddLine("Done");
    }
    // Another program's write meanwhile is not overwritten from a stale table.
    if (!UnchangedOnDisk()) {
        Box.Show("Archive changed on disk " + AggFileName);
        return false;
    }
    // The last moment at which a cancel leaves the old archive: from here on the command ends.
    if (StopIfCancelled()) {
        return false;
    }
    // The archive that is replaced keeps a second name, which becomes its backup once the new
    // archive is in place; a commit that fails drops it, so an older backup stays.
    std::string backupLink;
    if (KeepBackup && FileExists(AggFileName)) {
        backupLink = LinkForBackup(AggFileName);
        if (backupLink.empty()) {
            Box.Show("Cannot create " + BackupPathOf(AggFileName));
            return false;
        }
    }
    if (!out.Commit()) {
        if (!backupLink.empty()) {
            DeleteFile(backupLink);
        }
        Box.Show("Cannot write " + AggFileName);
        return false;
    }
    if (!backupLink.empty() && !PutBackupInPlace(backupLink, AggFileName)) {
        Box.Show("Cannot create " + BackupPathOf(AggFileName));
    }
    LoadStamp = StampOf(AggFileName);
    DirChunkCount = PlannedChunks;
    DeleteWorkFiles();
    return true;
}

void TAggArchive::DeleteWorkFiles() {
    if (TmpDir.empty()) {
        return;
    }
    for (const TOCArray& slot : EntArray) {
        DeleteFile(TmpDir + slot.Name);
    }
    RemoveFolderIfEmpty(TmpDir);
}

bool TAggArchive::WriteArchiveHeaders() {
    Log.AddLine("Writing agg headers");
    const TAggHeaderBytes header = Encode(AggHeader);
    const TFirstDirHeaderBytes first = Encode(FirstDirHeader);
    if (!OutFile.Write(header.data(), header.size()) ||
        !OutFile.Write(first.data(), first.size())) {
        return false;
    }
    int slot = 0;
    for (int chunk = 0; chunk < PlannedChunks; ++chunk) {
        if (chunk > 0) {
            const TChunkHeaderBytes bytes = Encode(DirHeaders[chunk - 1]);
            if (!OutFile.Write(bytes.data(), bytes.size())) {
                return false;
            }
        }
        for (int k = 0; k < DirCounts[chunk]; ++k, ++slot) {
            const TOCArray& entry = EntArray[slot];
            const TEntryRecordBytes record = Encode(entry.Record);
            if (!OutFile.Write(record.data(), record.size()) ||
                !OutFile.Write(entry.Name.data(), entry.Name.size()) || !OutFile.PutByte(0)) {
                return false;
            }
        }
    }
    Log.AddLine("Done");
    return true;
}

bool TAggArchive::WriteEntryData(int i) {
    TOCArray& slot = EntArray[i];
    const std::uint32_t size = slot.Record.DataSize;
    PackResult = ECopyResult::WriteFailed;
    const TChunkHeaderBytes first = Encode(FirstDataHeader(slot.Record.DataOffset, size));
    if (!OutFile.Write(first.data(), first.size())) {
        return false;
    }
    std::uint8_t block[CopyBlockSize];
    const std::uint32_t blocks = size / CopyBlockSize;
    for (std::uint32_t b = 0; b < blocks; ++b) {
        if (CancelRequested()) {
            PackResult = ECopyResult::Cancelled;
            return false;
        }
        if (!InFile.Read(block, CopyBlockSize)) {
            PackResult = ECopyResult::ReadFailed;
            return false;
        }
        if (b == EmbeddedHeaderBlock) {
            EmbedChunkHeader(block, i);
        }
        if (!OutFile.Write(block, CopyBlockSize)) {
            return false;
        }
    }
    const std::uint32_t rest = size % CopyBlockSize;
    for (std::uint32_t k = 0; k < rest; ++k) {
        const int byte = InFile.GetByte();
        if (byte < 0) {
            PackResult = ECopyResult::ReadFailed;
            return false;
        }
        block[k] = static_cast<std::uint8_t>(byte);
    }
    // Entries of 8205 to 8999 bytes carry their second header among the single bytes.
    if (size >= SmallestTwoChunkEntry && size < FullBlock8Size) {
        EmbedChunkHeader(block, i);
    }
    for (std::uint32_t k = 0; k < rest; ++k) {
        if (!OutFile.PutByte(block[k])) {
            return false;
        }
    }
    if (size >= SmallestTwoChunkEntry &&
        !OutFile.Write(slot.DisplacedBytes.data(), slot.DisplacedBytes.size())) {
        return false;
    }
    PackResult = ECopyResult::Done;
    return true;
}

void TAggArchive::EmbedChunkHeader(std::uint8_t* block, int i) {
    TOCArray& slot = EntArray[i];
    std::uint8_t* header = block + EmbeddedHeaderInBlock;
    std::copy(header, header + DisplacedByteCount, slot.DisplacedBytes.begin());
    const TChunkHeaderBytes second = Encode(SecondDataHeader(slot.Record.DataSize));
    std::copy(second.begin(), second.end(), header);
}

} // namespace qv
