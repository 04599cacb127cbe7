#include "workflows/EditSession.h"

#include "archive/BlockCopier.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "workflows/NameIndex.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_set>
#include <utility>

namespace qv {

namespace {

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
        WavDir = FolderPrefix(FolderOf(paths.front()));
    }
}

void TEditSession::Report(const std::string& text) {
    Reported = true;
    Agg.Messages().Show(text);
}

void TEditSession::StartCommand() {
    Reported = false;
    Broken = false;
    CaseTold.reset();
    ForgetNames();
}

void TEditSession::ForgetNames() {
    LineNames.Clear();
    TableNames.Clear();
}

void TEditSession::EndCommand() {
    Agg.WorkFolder.Close();
    CommandLock.reset();
}

void TEditSession::AbandonCommand() {
    RemoveWorkFiles();
    Agg.Reload();
}

bool TEditSession::CheckReady(const char* noArchiveMessage, const char* noWavMessage) {
    StartCommand();
    if (Agg.AggLines().Count() == 0 || !Agg.IsLoaded()) {
        Report(noArchiveMessage);
        return false;
    }
    if (Wavs.SelectedCount() == 0) {
        Report(noWavMessage);
        return false;
    }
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
    return CheckRewritable();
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
    if (!TableNames.Built()) {
        const int count = Agg.EntCount();
        for (int i = 0; i < count; ++i) {
            TableNames.Add(Agg.EntArray[static_cast<std::size_t>(i)].Name, i);
        }
        TableNames.SetBuilt();
    }
    if (TableNames.Find(name) >= 0) {
        return true;
    }
    return TableNames.HoldsFolded(name) && !WorkFolderTellsCase();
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

bool TEditSession::PrepareRewrite() {
    if (!ThroughWorkFolder) {
        // What a killed run of the other road left goes all the same.
        RemoveLeftWorkFolder();
        SelectAllAggLines();
        return true;
    }
    return FillWorkFolder();
}

TEditSession::ECopyResult TEditSession::TakeContent(int line, const std::string& verb,
                                                    std::uint32_t& size) {
    return ThroughWorkFolder ? CopyIntoWorkFile(line, verb, size) : MeasureContentFile(line, size);
}

namespace {

// Opens a WAV file for reading and tells its size; empty with the message when it cannot serve
// as an entry's content.
std::string OpenContentFile(TBinaryFile& in, const std::string& source, std::int64_t& length) {
    if (!in.OpenRead(source)) {
        return (in.NotRegular() ? "Not a regular file " : "Cannot open ") + source;
    }
    length = in.Size();
    if (length < 0) {
        in.Close();
        return "Cannot read " + source;
    }
    if (length > MaxArchiveSize) {
        in.Close();
        return "File too large " + source;
    }
    return {};
}

} // namespace

TEditSession::ECopyResult TEditSession::MeasureContentFile(int line, std::uint32_t& size) {
    TBinaryFile in;
    std::int64_t length = 0;
    if (const std::string problem = OpenContentFile(in, Wavs.FilePath(line), length);
        !problem.empty()) {
        Report(problem);
        return ECopyResult::Skipped;
    }
    size = static_cast<std::uint32_t>(length);
    return ECopyResult::Done;
}

TEditSession::ECopyResult TEditSession::CopyIntoWorkFile(int line, const std::string& verb,
                                                         std::uint32_t& size) {
    const std::string name = Wavs.Text(line);
    const std::string source = Wavs.FilePath(line);
    const std::string work = Agg.TmpDir + name;
    TBinaryFile& in = Agg.InFile;
    TBinaryFile& out = Agg.OutFile;
    std::int64_t length = 0;
    if (const std::string problem = OpenContentFile(in, source, length); !problem.empty()) {
        Report(problem);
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
    size = static_cast<std::uint32_t>(length);

    // The work file is emptied now; a copy that breaks off leaves no entry data to fall back on.
    const auto broken = [&](const std::string& message) {
        in.Close();
        out.Close();
        DeleteFile(work);
        Broken = true;
        Report(message);
        return ECopyResult::Broken;
    };
    switch (CopyBlocks(in, out, size)) {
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
    if (ThroughWorkFolder ? Agg.RebuildArchive() : Agg.RewriteArchive()) {
        return true;
    }
    // The archive on disk is as it was; bring the table back in line with it.
    Reported = true;
    if (ThroughWorkFolder) {
        RemoveWorkFiles();
    }
    Agg.Reload();
    return false;
}

void TEditSession::RemoveWorkFiles() {
    Agg.DeleteWorkFiles();
}

} // namespace qv
