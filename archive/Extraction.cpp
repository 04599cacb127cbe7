#include "archive/AggArchive.h"
#include "archive/BlockCopier.h"
#include "archive/CommandLock.h"
#include "archive/LandingNames.h"
#include "platform/FolderHandle.h"
#include "platform/Folders.h"
#include "platform/OwnerAndMode.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "platform/ReplacingFile.h"

#include <algorithm>
#include <cassert>
#include <filesystem>
#include <system_error>
#include <unordered_set>
#include <vector>

namespace qv {

namespace fs = std::filesystem;

namespace {

// True when writing path would replace the archive that is being read.
bool IsSameFile(const std::string& path, const std::string& archive) {
    std::error_code ec;
    return fs::equivalent(PathOf(path), PathOf(archive), ec) && !ec;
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
    const TCommandLock lock(*this, AggFileName, ELockMode::Shared);
    return lock && CheckUnchangedOnDisk() && ExtractTo(prefix);
}

bool TAggArchive::ExtractTo(const std::string& prefix) {
    const TCommandLock lock(*this, AggFileName, ELockMode::Shared);
    if (!lock) {
        return false;
    }
    if (!InFile.OpenRead(AggFileName)) {
        Box.Show("Cannot open " + AggFileName);
        return false;
    }
    const bool whole = ExtractSelected(prefix);
    InFile.Close();
    return whole;
}

namespace {

// A file of the extraction, written whole under a temporary name beside its place (a work file
// made in place has its own name there).
struct TWrittenFile {
    std::string Temporary;
    std::string Name;
    bool Replaces = false; // a file stood at Name before
};

} // namespace

bool TAggArchive::ExtractSelected(const std::string& prefix) {
    assert(InFile.IsOpen() && "ExtractSelected reads from the archive its caller opened");
    bool allWhole = true;
    const int lines = std::min<int>(Lines.Count(), static_cast<int>(EntArray.size()));
    // The work folder is reached through the handle its preparation opened; any other folder
    // is opened here, once.
    const bool intoWorkFolder = WorkFolder.IsOpen() && prefix == TmpDir;
    TFolderHandle opened;
    if (!intoWorkFolder && !opened.Open(prefix.empty() ? "." : FolderOf(prefix + "x"))) {
        Box.Show("Cannot open " + FolderOf(prefix + "x"));
        return false;
    }
    const TFolderHandle& folder = intoWorkFolder ? WorkFolder : opened;
    RemoveStaleTemporariesOf(prefix, lines);
    const TLandingNames doubles(Lines, lines, prefix.empty() ? "." : FolderOf(prefix + "x"));
    std::unordered_set<std::string> reported;
    std::vector<TWrittenFile> written;
    for (int i = 0; i < lines; ++i) {
        if (!Lines.Selected(i)) {
            continue;
        }
        if (StopIfCancelled()) {
            break;
        }
        const std::string name = Lines.Text(i);
        const TOCArray& slot = EntArray[i];
        const std::string path = prefix + name;
        if (doubles.Shared(name)) {
            // Which of the two would be kept is nobody's guess: neither is written.
            if (reported.insert(name).second) {
                Box.Show("Duplicate entry " + name);
            }
            allWhole = false;
            continue;
        }
        if (slot.Problem == EEntryProblem::UnsafeName || !IsPlainFileName(name)) {
            Box.Show("Unable to create " + name);
            allWhole = false;
            continue;
        }
        // The work folder is private and was checked when it was opened: a work file is made
        // in place, as a new file (never an existing one, never through a link), and nobody
        // sees it before the rebuild. A name that stands there already takes the road below.
        const bool inPlace = intoWorkFolder && slot.Problem != EEntryProblem::Damaged &&
                             OutFile.Adopt(folder.CreateFile(name), true);
        bool replacing = false;
        std::string temporary = inPlace ? name : std::string();
        if (!inPlace) {
            if (IsSameFile(path, AggFileName)) {
                Box.Show("Unable to create " + name);
                allWhole = false;
                continue;
            }
            if (slot.Problem == EEntryProblem::Damaged) {
                Box.Show("Cannot read " + name);
                allWhole = false;
                continue;
            }
            // A file that stands there is replaced (a link itself, never followed out of the
            // folder), but not one that may not be written. Nor, in the user's folder, one with
            // other names that would keep the old content; in the work folder such a file is a
            // leftover that the new work file takes the place of, never writing through it.
            replacing = folder.Exists(name);
            if (replacing && !IsLink(path) &&
                (IsWriteProtected(path) || (!intoWorkFolder && LinkCount(path) > 1))) {
                Box.Show("Unable to create " + name);
                allWhole = false;
                continue;
            }
            for (unsigned attempt = 0; attempt < 16 && temporary.empty(); ++attempt) {
                const std::string candidate = TReplacingFile::TemporaryName(name, attempt);
                if (OutFile.Adopt(folder.CreateFile(candidate), true)) {
                    temporary = candidate;
                } else if (!folder.Exists(candidate)) {
                    break; // not a name clash: the folder refuses new files
                }
            }
            if (temporary.empty()) {
                Box.Show("Unable to create " + name);
                allWhole = false;
                continue;
            }
        }
        Log.AddLine("Creating " + name);
        ECopyResult copied = CopyEntryOut(i);
        if (copied == ECopyResult::Done && !intoWorkFolder &&
            !ApplyOwnerAndMode(OutFile.Descriptor(), replacing && !IsLink(path)
                                                         ? OwnerAndModeOf(path)
                                                         : TOwnerAndMode{})) {
            copied = ECopyResult::WriteFailed;
        }
        if (copied == ECopyResult::Done && !OutFile.Close()) {
            copied = ECopyResult::WriteFailed;
        }
        if (copied != ECopyResult::Done) {
            OutFile.Close();
            folder.Remove(temporary);
            if (copied == ECopyResult::Cancelled) {
                StopIfCancelled();
                break;
            }
            Box.Show(copied == ECopyResult::ReadFailed ? "Cannot read " + name
                                                       : "Cannot write " + path);
            allWhole = false;
            continue;
        }
        written.push_back({temporary, name, replacing});
        Log.AddLine("Done");
    }
    // A cancel keeps every file as it was: what was written goes again (in the work folder,
    // with the rest of what the extraction made there, as the folder goes).
    if (StopIfCancelled()) {
        if (!intoWorkFolder) {
            for (const TWrittenFile& file : written) {
                folder.Remove(file.Temporary);
            }
        }
        return false;
    }
    // What was read while another program wrote the archive may be its bytes, not the entries':
    // nothing of it takes the place of a file.
    if (Loaded && !UnchangedOnDisk()) {
        for (const TWrittenFile& file : written) {
            folder.Remove(file.Temporary);
        }
        Box.Show("Archive changed on disk " + AggFileName);
        return false;
    }
    // Files that take the place of the user's own are on the disk before any of them does: all
    // in one sync of the file system where the system offers one, else one by one. The work
    // files are this program's alone and only needed until the rebuild: never synced.
    const bool replacesAny =
        !intoWorkFolder && std::any_of(written.begin(), written.end(),
                                       [](const TWrittenFile& file) { return file.Replaces; });
    const bool allSynced = replacesAny && folder.SyncFileSystem();
    bool renamed = false;
    for (const TWrittenFile& file : written) {
        // The work files are taken back with the folder (the user's files all get their place).
        if (intoWorkFolder && StopIfCancelled()) {
            return false;
        }
        if (file.Replaces && !intoWorkFolder && !allSynced) {
            TBinaryFile sync;
            if (!sync.Adopt(folder.OpenSoleFile(file.Temporary), false) || !sync.Sync()) {
                folder.Remove(file.Temporary);
                Box.Show("Cannot write " + prefix + file.Name);
                allWhole = false;
                continue;
            }
        }
        if (file.Temporary == file.Name) {
            continue; // made in place
        }
        if (!folder.Rename(file.Temporary, file.Name)) {
            folder.Remove(file.Temporary);
            Box.Show("Cannot write " + prefix + file.Name);
            allWhole = false;
            continue;
        }
        renamed = true;
    }
    if (renamed && !intoWorkFolder) {
        folder.Sync();
    }
    return allWhole;
}

// Copies slot i's content from InFile to OutFile: the run of DataSize bytes after the first
// header, with the bytes that the second header displaced put back in place.
ECopyResult TAggArchive::CopyEntryOut(int i) {
    const TOCArray& slot = EntArray[i];
    TChunkHeaderBytes first{};
    if (!InFile.SkipTo(slot.Record.DataOffset) || !InFile.Read(first.data(), first.size())) {
        return ECopyResult::ReadFailed;
    }
    return CopyBlocks(
        InFile, OutFile, slot.Record.DataSize,
        [this, i](std::uint8_t* block) { return RestoreDisplacedBytes(block, i); }, Cancel);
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
    const TEntryRecord& record = EntArray[i].Record;
    return RestoreDisplacedBytesAt(block, record.DataSize, ContentStart(record.DataOffset));
}

bool TAggArchive::RestoreDisplacedBytesAt(std::uint8_t* block, std::uint32_t size,
                                          TFileOffset content) {
    std::uint8_t* header = block + SecondHeaderInBlock;
    if (!CarriesSecondHeader(size, header)) {
        return true;
    }
    // The places come from the header as it stands, before any of its bytes is put back; the
    // reads leave the stream where it is, just past the block.
    const TDisplacedPlaces places = DisplacedPlaces(content, header);
    bool together = true; // as the rebuild writes them: one run after the content
    for (std::size_t k = 1; k < places.size(); ++k) {
        together =
            together && places[k] == places[0] + DisplacedPieceSize * static_cast<TFileOffset>(k);
    }
    if (together) {
        return InFile.ReadAt(places[0], header, DisplacedByteCount);
    }
    for (std::size_t k = 0; k < places.size(); ++k) {
        if (!InFile.ReadAt(places[k], header + DisplacedPieceSize * static_cast<TFileOffset>(k),
                           DisplacedPieceSize)) {
            return false;
        }
    }
    return true;
}

} // namespace qv
