#include "archive/AggArchive.h"
#include "archive/BlockCopier.h"
#include "archive/CommandLock.h"
#include "archive/LandingNames.h"
#include "platform/FolderHandle.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "platform/ReplacingFiles.h"

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <filesystem>
#include <system_error>
#include <unordered_set>

namespace qv {

namespace fs = std::filesystem;

namespace {

// True when writing path would replace the archive that is being read.
bool IsSameFile(const std::string& path, const std::string& archive) {
    std::error_code ec;
    return fs::equivalent(PathOf(path), PathOf(archive), ec) && !ec;
}

} // namespace

bool TAggArchive::ExtractToArchiveFolder() {
    return ExtractSelectedIfUnchanged(FolderPrefix(FolderOf(AggFileName)));
}

bool TAggArchive::ExtractSelectedIfUnchanged(const std::string& prefix) {
    const TCommandLock lock(*this, AggFileName, ELockMode::Shared);
    if (!lock) {
        return false;
    }
    // An archive that is gone cannot be opened: that, not a change, is what the user is told.
    const TStreamScope reading = OpenArchiveFile();
    return reading && CheckUnchangedOnDisk() && ExtractSelectedFromOpenFile(prefix);
}

bool TAggArchive::OpenAndExtractSelected(const std::string& prefix) {
    const TCommandLock lock(*this, AggFileName, ELockMode::Shared);
    if (!lock) {
        return false;
    }
    const TStreamScope reading = OpenArchiveFile();
    return reading && ExtractSelectedFromOpenFile(prefix);
}

bool TAggArchive::ExtractSelectedFromOpenFile(const std::string& prefix) {
    assert(InFile.IsOpen() &&
           "ExtractSelectedFromOpenFile reads from the archive its caller opened");
    const int lines = std::min<int>(Lines.Count(), static_cast<int>(EntArray.size()));
    // The work folder is reached through the handle its preparation opened; any other folder
    // is opened here, once.
    const bool intoWorkFolder = WorkFolder.IsOpen() && prefix == TmpDir;
    TFolderHandle opened;
    if (!intoWorkFolder && !opened.Open(prefix.empty() ? "." : FolderOf(prefix + "x"))) {
        const std::string folder = FolderOf(prefix + "x");
        Box.ShowFailure("Cannot open ", folder, folder, errno);
        return false;
    }
    const TFolderHandle& folder = intoWorkFolder ? WorkFolder : opened;
    RemoveStaleTemporariesIn(folder);
    TReplacingFiles files(folder, intoWorkFolder ? TReplacingFiles::EFolder::Own
                                                 : TReplacingFiles::EFolder::Users);
    // The archive that is read is never written over: the files refuse it themselves where the
    // system tells its identity, else each path is compared with it (ExtractEntry).
    files.Protect(IdentityOf(AggFileName));
    const TLandingNames doubles(Lines, lines, prefix.empty() ? "." : FolderOf(prefix + "x"));
    std::unordered_set<std::string> reported;
    TBinaryFile out; // one stream, and its buffer, for every file in turn
    std::int64_t selected = 0;
    std::uint64_t selectedBytes = 0;
    for (int i = 0; i < lines; ++i) {
        if (Lines.Selected(i)) {
            ++selected;
            selectedBytes += EntArray[i].Record.DataSize;
        }
    }
    Log.WorkAhead(selected, selectedBytes);
    bool allWhole = true;
    for (int i = 0; i < lines && !StopIfCancelled(); ++i) {
        if (!Lines.Selected(i)) {
            continue;
        }
        const std::string name = Lines.Text(i);
        if (doubles.Shared(name)) {
            // Which of the two would be kept is nobody's guess: neither is written.
            if (reported.insert(name).second) {
                Box.Show("Duplicate entry " + name);
            }
            allWhole = false;
        } else {
            allWhole = ExtractEntry(i, prefix, files, out) && allWhole;
        }
        Log.EntryDone(EntArray[i].Record.DataSize);
    }
    const bool ended = EndExtraction(files, prefix, intoWorkFolder);
    return ended && allWhole;
}

bool TAggArchive::EndExtraction(TReplacingFiles& files, const std::string& prefix,
                                bool intoWorkFolder) {
    // A cancel keeps every file as it was: what was written goes again (in the work folder,
    // with the rest of what the extraction made there, as the folder goes).
    if (StopIfCancelled()) {
        if (intoWorkFolder) {
            files.Forget();
        } else {
            files.Abandon();
        }
        return false;
    }
    // What was read while another program wrote the archive may be its bytes, not the entries':
    // nothing of it takes the place of a file. The work files are taken back with the folder
    // on a cancel between their renames (the user's files all get their place).
    const TReplacingFiles::TCommitted committed =
        files.Commit([this] { return !Loaded || UnchangedOnDisk(); },
                     [this, intoWorkFolder] { return intoWorkFolder && StopIfCancelled(); });
    if (committed.Cancelled) {
        return false;
    }
    if (committed.Stopped) {
        Box.Show("Archive changed on disk " + AggFileName);
        return false;
    }
    for (std::size_t k = 0; k < committed.Failed.size(); ++k) {
        const std::string path = prefix + committed.Failed[k];
        Box.ShowFailure("Cannot write ", path, path, committed.Errors[k]);
    }
    return committed.Failed.empty();
}

// What an extraction into folder that was killed left there of this archive's entries goes,
// whichever of them it was writing.
void TAggArchive::RemoveStaleTemporariesIn(const TFolderHandle& folder) const {
    std::unordered_set<std::string> names;
    for (const TOCArray& slot : EntArray) {
        names.insert(slot.Name);
    }
    TReplacingFiles::RemoveStale(
        folder, [&](const std::string& target) { return names.count(target) != 0; });
}

bool TAggArchive::ExtractEntry(int i, const std::string& prefix, TReplacingFiles& files,
                               TBinaryFile& out) {
    const std::string name = Lines.Text(i);
    const TOCArray& slot = EntArray[i];
    if (slot.Problem == EEntryProblem::UnsafeName || !IsPlainFileName(name) ||
        (!files.Protecting() && IsSameFile(prefix + name, AggFileName))) {
        Box.Show("Unable to create " + name);
        return false;
    }
    if (slot.Problem == EEntryProblem::Damaged) {
        Box.Show("Cannot read " + name);
        return false;
    }
    if (!files.Start(name, out)) {
        Box.ShowFailure("Unable to create ", name, prefix + name, files.Error());
        return false;
    }
    Log.AddLine("Creating " + name);
    ECopyResult copied = CopyEntryOut(i, out);
    int error = errno; // of the copy's write, before the removal of what it wrote
    if (copied == ECopyResult::Done && !files.Finish(out)) {
        copied = ECopyResult::WriteFailed;
        error = files.Error();
    }
    if (copied == ECopyResult::Done) {
        Log.AddLine("Done");
        return true;
    }
    files.Drop(out);
    if (copied == ECopyResult::ReadFailed) {
        Box.Show("Cannot read " + name);
    } else if (copied != ECopyResult::Cancelled) {
        Box.ShowFailure("Cannot write ", prefix + name, prefix + name, error);
    }
    return false;
}

// The content is the run of DataSize bytes after the first header, with the bytes that the
// second header displaced put back in place.
ECopyResult TAggArchive::CopyEntryOut(int i, TBinaryFile& out) {
    const TOCArray& slot = EntArray[i];
    TChunkHeaderBytes first{};
    if (!InFile.SkipTo(slot.Record.DataOffset) || !InFile.Read(first.data(), first.size())) {
        return ECopyResult::ReadFailed;
    }
    return CopyBlocks(
        InFile, out, slot.Record.DataSize,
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
    TStreamScope reading = OpenArchiveFile();
    if (!reading) {
        return false;
    }
    // The extraction without a file: a stream over memory stands in for it.
    ECopyResult copied = ECopyResult::WriteFailed;
    std::vector<std::uint8_t> bytes;
    if (TBinaryFile out; out.OpenMemory(bytes, slot.Record.DataSize)) {
        copied = CopyEntryOut(i, out);
        if (!out.Close()) {
            copied = ECopyResult::WriteFailed;
        }
    }
    reading.Close();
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
