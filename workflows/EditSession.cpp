#include "workflows/EditSession.h"

#include "archive/BlockCopier.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace qv {

namespace {

// Case folding as a file system that ignores case applies it to these names.
std::string FoldCase(std::string name) {
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return name;
}

// The name of the first entry, in table order, whose key equals that of an earlier entry.
std::string FirstDoubleKey(std::vector<std::pair<std::string, int>> keys,
                           const std::vector<TOCArray>& slots) {
    std::sort(keys.begin(), keys.end());
    int first = -1;
    for (std::size_t k = 1; k < keys.size(); ++k) {
        if (keys[k].first == keys[k - 1].first && (first < 0 || keys[k].second < first)) {
            first = keys[k].second;
        }
    }
    return first < 0 ? std::string() : slots[static_cast<std::size_t>(first)].Name;
}

} // namespace

TEditSession::TEditSession(TAggArchive& archive, TWavLines& wavLines)
    : Agg(archive), Wavs(wavLines) {}

void TEditSession::AddWavFiles(const std::vector<std::string>& paths) {
    for (const std::string& path : paths) {
        Wavs.AddLine(FileNameOf(path), FolderPrefix(FolderOf(path)));
    }
    if (!paths.empty()) {
        DirPart = FolderOf(paths.front());
        WavDir = FolderPrefix(DirPart);
    }
}

void TEditSession::Report(const std::string& text) {
    Reported = true;
    Agg.Messages().Show(text);
}

void TEditSession::StartCommand() {
    Reported = false;
    Creating = false;
    Broken = false;
    CaseTold.reset();
}

void TEditSession::EndCommand() {
    Agg.WorkFolder.Close();
    CommandLock.reset();
}

void TEditSession::AbandonCommand() {
    RemoveWorkFiles();
    Agg.Reload();
}

bool TEditSession::CheckReady(const char* noArchiveMessage, const char* noWavMessage,
                              bool entriesNeeded) {
    StartCommand();
    // An open archive without entries takes new ones; only replace needs entries.
    if ((entriesNeeded && Agg.AggLines().Count() == 0) || !Agg.IsLoaded()) {
        Report(noArchiveMessage);
        return false;
    }
    if (Wavs.SelectedCount() == 0) {
        Report(noWavMessage);
        return false;
    }
    return CheckWavFiles() && CheckRewritable();
}

bool TEditSession::CheckWavFiles() {
    // The extraction writes the work folder over: a WAV file kept there would be lost.
    const std::string work = WorkFolderPath();
    for (int i = 0; i < Wavs.Count(); ++i) {
        if (Wavs.Selected(i) && SameFolder(FolderOf(Wavs.FilePath(i)), work)) {
            Report("WAV file in the work folder " + Wavs.FilePath(i));
            return false;
        }
    }
    // A FIFO, a device or a folder is not read as a WAV file; found before anything is
    // extracted. A file that is missing is reported when its turn comes.
    for (int i = 0; i < Wavs.Count(); ++i) {
        if (Wavs.Selected(i) && KindOf(Wavs.FilePath(i)) == EFileKind::Other) {
            Report("Not a regular file " + Wavs.FilePath(i));
            return false;
        }
    }
    return true;
}

std::string TEditSession::FoldedName(const std::string& name) {
    return FoldCase(name);
}

std::string TEditSession::DoubleWavName() const {
    std::unordered_set<std::string> seen;
    for (int i = 0; i < Wavs.Count(); ++i) {
        if (Wavs.Selected(i) && !seen.insert(Wavs.Text(i)).second) {
            return Wavs.Text(i);
        }
    }
    return {};
}

bool TEditSession::CheckArchiveSize(bool adding) {
    std::vector<std::uint32_t> sizes;
    std::int64_t total = static_cast<std::int64_t>(AggHeaderSize + FirstDirHeaderSize);
    std::vector<std::int64_t> replaced(Agg.EntArray.size(), -1);
    for (int i = 0; i < Wavs.Count(); ++i) {
        if (!Wavs.Selected(i)) {
            continue;
        }
        std::error_code ec;
        const auto size = std::filesystem::file_size(Wavs.FilePath(i), ec);
        if (ec) {
            continue; // reported when its turn comes
        }
        const int slot = FindAggLine(Wavs.Text(i));
        const std::int64_t length = static_cast<std::int64_t>(
            std::min<std::uintmax_t>(size, static_cast<std::uintmax_t>(MaxArchiveSize) + 1));
        if (adding && slot < 0) {
            total += static_cast<std::int64_t>(EntryRecordSize + Wavs.Text(i).size() + 1) +
                     StreamSpan(static_cast<std::uint32_t>(std::min(length, MaxArchiveSize)));
        } else if (!adding && slot >= 0 && slot < static_cast<int>(replaced.size())) {
            replaced[static_cast<std::size_t>(slot)] = length;
        }
    }
    for (std::size_t i = 0; i < Agg.EntArray.size(); ++i) {
        const TOCArray& entry = Agg.EntArray[i];
        const std::uint32_t size = replaced[i] >= 0 && replaced[i] <= MaxArchiveSize
                                       ? static_cast<std::uint32_t>(replaced[i])
                                       : entry.Record.DataSize;
        total +=
            static_cast<std::int64_t>(EntryRecordSize + entry.Name.size() + 1) + StreamSpan(size);
    }
    // At least this much: the rebuild's own check counts the directory's chunks exactly.
    if (total > MaxArchiveSize) {
        Report("Archive too large " + Agg.AggFileName);
        return false;
    }
    return true;
}

bool TEditSession::CheckRewritable() {
    // The lock comes first: every check after it sees the archive as the command will.
    CommandLock.emplace(Agg, Agg.AggFileName, ELockMode::Exclusive);
    if (!*CommandLock) {
        CommandLock.reset();
        Reported = true;
        return false;
    }
    if (!Agg.CheckUnchangedOnDisk()) {
        Reported = true;
        return false;
    }
    if (const std::string blocker = Agg.RewriteBlocker(); !blocker.empty()) {
        Report(blocker);
        return false;
    }
    if (const std::string shared = SharedWorkFileEntry(); !shared.empty()) {
        Report("Duplicate entry " + shared);
        return false;
    }
    // The rebuild would refuse these too, but only after all the work.
    if (!Agg.CheckReplaceable()) {
        Reported = true;
        return false;
    }
    return true;
}

std::string TEditSession::SharedWorkFileEntry() {
    const std::vector<TOCArray>& slots = Agg.EntArray;
    std::vector<std::pair<std::string, int>> keys;
    keys.reserve(slots.size());
    for (std::size_t i = 0; i < slots.size(); ++i) {
        keys.emplace_back(slots[i].Name, static_cast<int>(i));
    }
    if (std::string exact = FirstDoubleKey(keys, slots); !exact.empty()) {
        return exact;
    }
    for (auto& key : keys) {
        key.first = FoldCase(std::move(key.first));
    }
    std::string folded = FirstDoubleKey(std::move(keys), slots);
    // Only probe the file system when the names would need it.
    if (folded.empty() || WorkFolderTellsCase()) {
        return {};
    }
    return folded;
}

bool TEditSession::SharesWorkFile(const std::string& name) {
    const int count = std::min<int>(Agg.EntCount(), static_cast<int>(Agg.EntArray.size()));
    const std::string folded = FoldCase(name);
    bool sameButCase = false;
    for (int i = 0; i < count; ++i) {
        const std::string& other = Agg.EntArray[static_cast<std::size_t>(i)].Name;
        if (other == name) {
            return true;
        }
        sameButCase = sameButCase || FoldCase(other) == folded;
    }
    return sameButCase && !WorkFolderTellsCase();
}

bool TEditSession::WorkFolderTellsCase() {
    if (!CaseTold) {
        const std::string work = WorkFolderPath();
        CaseTold = FolderTellsCase(FolderExists(work) ? work : FolderOf(work));
    }
    return *CaseTold;
}

std::string TEditSession::WorkFolderPath() const {
    // Before anything was opened through the session the archive's own folder serves.
    const std::string base = DirPart.empty() ? FolderOf(Agg.AggFileName) : DirPart;
    return FolderPrefix(base) + "QVtmp";
}

bool TEditSession::FillWorkFolder() {
    SelectAllAggLines();
    return PrepareWorkFolder() && ExtractAllToWorkFolder();
}

bool TEditSession::ExtractAllToWorkFolder() {
    // Files already in the work folder are not the extraction's to remove again.
    const std::vector<TOCArray>& slots = Agg.EntArray;
    std::vector<bool> existed(slots.size());
    for (std::size_t i = 0; i < slots.size(); ++i) {
        existed[i] = Agg.WorkFolder.Exists(slots[i].Name);
    }
    if (Agg.ExtractTo(Agg.TmpDir)) {
        return true;
    }
    // A rebuild from an incomplete work folder would lose entries: stop with the archive as it
    // is, and take back what the extraction made.
    Reported = true;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        if (!existed[i]) {
            Agg.WorkFolder.Remove(slots[i].Name);
        }
    }
    Agg.WorkFolder.Remove(WorkFolderMark);
    RemoveFolderIfEmpty(WorkFolderPath());
    Agg.WorkFolder.Close();
    return false;
}

bool TEditSession::OpenSource(int line, TBinaryFile& in, std::uint32_t& size) {
    const std::string source = Wavs.FilePath(line);
    if (!in.OpenRead(source)) {
        Report((in.NotRegular() ? "Not a regular file " : "Cannot open ") + source);
        return false;
    }
    const std::int64_t length = in.Size();
    if (length < 0) {
        in.Close();
        Report("Cannot read " + source);
        return false;
    }
    if (length > MaxArchiveSize) {
        in.Close();
        Report("File too large " + source);
        return false;
    }
    size = static_cast<std::uint32_t>(length);
    return true;
}

bool TEditSession::CheckNewName(const std::string& name) {
    if (name.size() + 1 > static_cast<std::size_t>(MaxNameLen)) {
        Report("Name too long " + name);
        return false;
    }
    // The loader refuses to rewrite an archive with such a name; don't make one.
    if (!IsPlainFileName(name)) {
        Report("Unsafe entry name " + name);
        return false;
    }
    return true;
}

bool TEditSession::StopIfCancelled() {
    if (!Agg.StopIfCancelled()) {
        return false;
    }
    Reported = true;
    TakeBack();
    return true;
}

void TEditSession::TakeBack() {
    if (!DryRun) {
        RemoveWorkFiles();
    }
    // A new archive that was never written has nothing on disk to read back.
    if (Creating) {
        Agg.Close();
    } else {
        Agg.Reload();
    }
}

TEditSession::ECopyResult TEditSession::CopyIntoWorkFile(int line, const std::string& verb,
                                                         std::uint32_t& size) {
    const std::string name = Wavs.Text(line);
    const std::string source = Wavs.FilePath(line);
    const std::string work = Agg.TmpDir + name;
    TBinaryFile& in = Agg.InFile;
    TBinaryFile& out = Agg.OutFile;
    if (!OpenSource(line, in, size)) {
        return ECopyResult::Skipped;
    }
    // Whatever stands in the work folder under the name (the extracted entry, or a file or link
    // left there before) goes, and the copy gets a new file of its own: nothing is written
    // through a link or into a file with other names.
    const TFolderHandle& folder = Agg.WorkFolder;
    bool opened = false;
    if (folder.IsOpen()) {
        if (folder.Exists(name)) {
            folder.Remove(name);
        }
        opened = out.Adopt(folder.CreateFile(name), true);
    } else {
        opened = IsLink(work) ? DeleteFile(work) && out.CreateNew(work) : out.OpenWrite(work);
    }
    if (!opened) {
        in.Close();
        Report("Unable to create " + name);
        return ECopyResult::Skipped;
    }
    Agg.EventLog().AddLine(verb + name);

    // The work file is emptied now; a copy that breaks off leaves no entry data to fall back on.
    const auto broken = [&](const std::string& message) {
        in.Close();
        out.Close();
        DeleteFile(work);
        Broken = true;
        Report(message);
        return ECopyResult::Broken;
    };
    switch (CopyBlocks(in, out, size, {}, Agg.CancelFlag())) {
    case qv::ECopyResult::Cancelled:
        in.Close();
        out.Close();
        DeleteFile(work);
        Broken = true;
        Reported = true;
        Agg.StopIfCancelled();
        return ECopyResult::Broken;
    case qv::ECopyResult::ReadFailed:
        return broken("Cannot read " + source);
    case qv::ECopyResult::WriteFailed:
        return broken("Cannot write " + work);
    case qv::ECopyResult::Done:
        break;
    }
    in.Close();
    if (!out.Close()) {
        return broken("Cannot write " + work);
    }
    Agg.EventLog().AddLine("Done");
    return ECopyResult::Done;
}

bool TEditSession::RebuildOrReload() {
    if (Agg.RebuildArchive()) {
        return true;
    }
    // The archive on disk is as it was; bring the table back in line with it.
    Reported = true;
    TakeBack();
    return false;
}

void TEditSession::RemoveWorkFiles() {
    Agg.DeleteWorkFiles();
}

} // namespace qv
