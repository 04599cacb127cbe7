#include "archive/AggArchive.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "platform/ReplacingFile.h"

#include <filesystem>
#include <system_error>
#include <unordered_set>

namespace qv {

namespace fs = std::filesystem;

namespace {

// True when writing path would replace the archive that is being read.
bool IsSameFile(const std::string& path, const std::string& archive) {
    std::error_code ec;
    return fs::equivalent(path, archive, ec) && !ec;
}

} // namespace

void TAggArchive::RemoveStaleTemporariesOf(const std::string& prefix, int lines) const {
    std::unordered_set<std::string> names;
    for (int i = 0; i < lines; ++i) {
        if (Lines.Selected(i)) {
            names.insert(Lines.Text(i));
        }
    }
    if (!names.empty()) {
        TReplacingFile::RemoveStaleTemporaries(
            prefix, [&](const std::string& target) { return names.count(target) != 0; });
    }
}

bool TAggArchive::ExtractToArchiveFolder() {
    return CheckUnchangedOnDisk() && ExtractTo(FolderPrefix(FolderOf(AggFileName)));
}

bool TAggArchive::ExtractTo(const std::string& prefix) {
    if (!InFile.OpenRead(AggFileName)) {
        Box.Show("Cannot open " + AggFileName);
        return false;
    }
    const bool whole = ExtractSelected(prefix);
    InFile.Close();
    // What was read while another program wrote the archive may be its bytes, not the entries'.
    return CheckUnchangedOnDisk() && whole;
}

bool TAggArchive::ExtractSelected(const std::string& prefix) {
    bool allWhole = true;
    const int lines = std::min<int>(Lines.Count(), static_cast<int>(EntArray.size()));
    RemoveStaleTemporariesOf(prefix, lines);
    for (int i = 0; i < lines; ++i) {
        if (!Lines.Selected(i)) {
            continue;
        }
        if (StopIfCancelled()) {
            return false;
        }
        const std::string name = Lines.Text(i);
        const TOCArray& slot = EntArray[i];
        const std::string path = prefix + name;
        if (slot.Problem == EEntryProblem::UnsafeName || !IsPlainFileName(name) ||
            IsSameFile(path, AggFileName)) {
            Box.Show("Unable to create " + name);
            allWhole = false;
            continue;
        }
        if (slot.Problem == EEntryProblem::Damaged) {
            Box.Show("Cannot read " + name);
            allWhole = false;
            continue;
        }
        // A file that exists is replaced only by a complete new one, synced first (a link is
        // replaced itself, never followed out of the folder); a new file is written in place
        // and removed again if it cannot be written whole.
        const bool replacing = FileExists(path) || IsLink(path);
        TReplacingFile replacement(OutFile);
        if (replacing ? !replacement.Begin(path) : !OutFile.CreateNew(path)) {
            Box.Show("Unable to create " + name);
            allWhole = false;
            continue;
        }
        Log.AddLine("Creating " + name);
        ECopyResult copied = CopyEntryOut(i);
        if (copied == ECopyResult::Done && !(replacing ? replacement.Commit() : OutFile.Close())) {
            copied = ECopyResult::WriteFailed;
        }
        if (copied != ECopyResult::Done) {
            if (replacing) {
                replacement.Abandon();
            } else {
                OutFile.Close();
                DeleteFile(path);
            }
            if (copied == ECopyResult::Cancelled) {
                StopIfCancelled();
                return false;
            }
            Box.Show(copied == ECopyResult::ReadFailed ? "Cannot read " + name
                                                       : "Cannot write " + path);
            allWhole = false;
            continue;
        }
        Log.AddLine("Done");
    }
    return allWhole;
}

// Copies slot i's content from InFile to OutFile: the run of DataSize bytes after the first
// header, with the bytes that the second header displaced put back in place.
TAggArchive::ECopyResult TAggArchive::CopyEntryOut(int i) {
    const TOCArray& slot = EntArray[i];
    const std::uint32_t size = slot.Record.DataSize;
    std::uint8_t block[CopyBlockSize];
    if (!InFile.Seek(slot.Record.DataOffset) || !InFile.Read(block, ChunkHeaderSize)) {
        return ECopyResult::ReadFailed;
    }
    const std::uint32_t blocks = size / CopyBlockSize;
    for (std::uint32_t b = 0; b < blocks; ++b) {
        if (CancelRequested()) {
            return ECopyResult::Cancelled;
        }
        if (!InFile.Read(block, CopyBlockSize)) {
            return ECopyResult::ReadFailed;
        }
        if (b == EmbeddedHeaderBlock && !RestoreDisplacedBytes(block, i)) {
            return ECopyResult::ReadFailed;
        }
        if (!OutFile.Write(block, CopyBlockSize)) {
            return ECopyResult::WriteFailed;
        }
    }
    const std::uint32_t rest = size % CopyBlockSize;
    for (std::uint32_t k = 0; k < rest; ++k) {
        const int byte = InFile.GetByte();
        if (byte < 0) {
            return ECopyResult::ReadFailed;
        }
        block[k] = static_cast<std::uint8_t>(byte);
    }
    // Entries of 8205 to 8999 bytes have no copy block 8: their second header, when they have
    // one, lies among the single bytes.
    if (size >= SmallestTwoChunkEntry && size < FullBlock8Size) {
        std::uint8_t* header = block + EmbeddedHeaderInBlock;
        const TChunkHeaderBytes expected = Encode(SecondDataHeader(size));
        if (std::equal(expected.begin(), expected.end(), header)) {
            const std::int64_t displaced =
                static_cast<std::int64_t>(slot.Record.DataOffset) + ChunkHeaderSize + size;
            if (!InFile.Seek(displaced) || !InFile.Read(header, DisplacedByteCount)) {
                return ECopyResult::ReadFailed;
            }
        }
    }
    for (std::uint32_t k = 0; k < rest; ++k) {
        if (!OutFile.PutByte(block[k])) {
            return ECopyResult::WriteFailed;
        }
    }
    return ECopyResult::Done;
}

bool TAggArchive::ReadEntry(int i, std::vector<std::uint8_t>& content, std::uint32_t limit) {
    content.clear();
    if (i < 0 || i >= static_cast<int>(EntArray.size())) {
        return false;
    }
    const TOCArray& slot = EntArray[i];
    if (slot.Problem == EEntryProblem::Damaged) {
        Box.Show("Cannot read " + slot.Name);
        return false;
    }
    if (slot.Record.DataSize > limit) {
        Box.Show("Entry too large " + slot.Name);
        return false;
    }
    if (!InFile.OpenRead(AggFileName)) {
        Box.Show("Cannot open " + AggFileName);
        return false;
    }
    // The extraction writes to OutFile: here a stream over memory stands in for the file.
    ECopyResult copied = ECopyResult::WriteFailed;
    std::vector<std::uint8_t> bytes;
    if (OutFile.OpenMemory(bytes, slot.Record.DataSize)) {
        copied = CopyEntryOut(i);
        if (!OutFile.Close()) {
            copied = ECopyResult::WriteFailed;
        }
    }
    InFile.Close();
    if (copied != ECopyResult::Done || bytes.size() != slot.Record.DataSize ||
        !CheckUnchangedOnDisk()) {
        if (copied != ECopyResult::Cancelled) {
            Box.Show("Cannot read " + slot.Name);
        }
        return false;
    }
    content = std::move(bytes);
    return true;
}

bool TAggArchive::RestoreDisplacedBytes(std::uint8_t* block, int i) {
    const std::int64_t resume = InFile.Tell();
    const std::int64_t used = GetLE32Signed(block + EmbeddedHeaderInBlock + 4);
    const std::int64_t capacity = GetLE32Signed(block + EmbeddedHeaderInBlock + 8);
    const std::int64_t content =
        static_cast<std::int64_t>(EntArray[i].Record.DataOffset) + ChunkHeaderSize;
    std::uint8_t* header = block + EmbeddedHeaderInBlock;
    const bool read =
        InFile.Seek(content + FirstChunkPayload + used) && InFile.Read(header, 4) &&
        InFile.Seek(content + FirstChunkPayload + used + 4) && InFile.Read(header + 4, 4) &&
        InFile.Seek(content + FirstChunkPayload + capacity + 8) && InFile.Read(header + 8, 4);
    return read && InFile.Seek(resume);
}

} // namespace qv
