#include "archive/AggArchive.h"
#include "archive/BlockCopier.h"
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
    return ExtractToFolder(FolderPrefix(FolderOf(AggFileName)));
}

bool TAggArchive::ExtractToFolder(const std::string& prefix) {
    // An archive that is gone cannot be opened: that, not a change, is what the user is told.
    if (!InFile.OpenRead(AggFileName)) {
        Box.Show("Cannot open " + AggFileName);
        return false;
    }
    InFile.Close();
    return CheckUnchangedOnDisk() && ExtractTo(prefix);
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
ECopyResult TAggArchive::CopyEntryOut(int i) {
    const TOCArray& slot = EntArray[i];
    TChunkHeaderBytes first{};
    if (!InFile.Seek(slot.Record.DataOffset) || !InFile.Read(first.data(), first.size())) {
        return ECopyResult::ReadFailed;
    }
    return CopyBlocks(InFile, OutFile, slot.Record.DataSize,
                      [this, i](std::uint8_t* block) { return RestoreDisplacedBytes(block, i); });
}

bool TAggArchive::RestoreDisplacedBytes(std::uint8_t* block, int i) {
    const TEntryRecord& record = EntArray[i].Record;
    std::uint8_t* header = block + SecondHeaderInBlock;
    if (!CarriesSecondHeader(record.DataSize, header)) {
        return true;
    }
    // The places come from the header as it stands, before any of its bytes is put back; the
    // reads leave the stream where it is, just past the block.
    const TDisplacedPlaces places = DisplacedPlaces(ContentStart(record.DataOffset), header);
    for (std::size_t k = 0; k < places.size(); ++k) {
        if (!InFile.ReadAt(places[k], header + DisplacedPieceSize * static_cast<TFileOffset>(k),
                           DisplacedPieceSize)) {
            return false;
        }
    }
    return true;
}

} // namespace qv
