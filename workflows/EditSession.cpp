#include "workflows/EditSession.h"

#include "platform/EntryNames.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <unordered_set>

namespace qv {

TEditSession::TEditSession(TAggArchive& archive, TWavLines& wavLines)
    : Agg(archive), Wavs(wavLines) {}

void TEditSession::SelectAllAggLines() {
    TAggLines& lines = Agg.AggLines();
    for (int i = 0; i < lines.Count(); ++i) {
        lines.SetSelected(i, true);
    }
}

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

void TEditSession::ReportFailure(const char* fixed, const std::string& name,
                                 const std::string& path, int error) {
    Reported = true;
    Agg.Messages().ShowFailure(fixed, name, path, error);
}

void TEditSession::StartCommand() {
    Reported = false;
    SoundNamesAsWav = false;
    ConvertTo.clear();
    MatchingLoudness = false;
    Creating = false;
    Broken = false;
    CaseTold.reset();
    ForgetNames();
}

void TEditSession::ForgetNames() {
    WavNames.Clear();
    LineNames.Clear();
    TableNames.Clear();
}

void TEditSession::EndCommand() {
    ForgetNames();
    Agg.WorkFolder.Close();
    CommandLock.reset();
}

void TEditSession::DropWorkFiles() noexcept {
    try {
        Agg.DeleteWorkFiles();
    } catch (...) {
        // What is left in the work folder goes with the next command's clean-up of it.
    }
}

void TEditSession::AbandonCommand() {
    Agg.DeleteWorkFiles();
    Agg.Reload();
}

bool TEditSession::CheckReady(const char* noArchiveMessage, const char* noWavMessage,
                              bool entriesNeeded) {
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

std::string TEditSession::DoubleWavName() const {
    std::unordered_set<std::string> seen;
    for (int i = 0; i < Wavs.Count(); ++i) {
        if (Wavs.Selected(i) && !seen.insert(EntryNameOf(i)).second) {
            return EntryNameOf(i);
        }
    }
    return {};
}

bool TEditSession::CheckArchiveSize(bool adding, bool replacing) {
    std::int64_t total = static_cast<std::int64_t>(AggHeaderSize + FirstDirHeaderSize);
    std::vector<std::int64_t> replaced(Agg.EntArray.size(), -1);
    for (int i = 0; i < Wavs.Count(); ++i) {
        if (!Wavs.Selected(i)) {
            continue;
        }
        std::error_code ec;
        const auto size = std::filesystem::file_size(PathOf(Wavs.FilePath(i)), ec);
        if (ec) {
            continue; // reported when its turn comes
        }
        const int slot = FindAggLine(EntryNameOf(i));
        const std::int64_t length = static_cast<std::int64_t>(
            std::min<std::uintmax_t>(size, static_cast<std::uintmax_t>(MaxArchiveSize) + 1));
        if (adding && slot < 0) {
            total += static_cast<std::int64_t>(EntryRecordSize + EntryNameOf(i).size() + 1) +
                     StreamSpan(static_cast<std::uint32_t>(std::min(length, MaxArchiveSize)));
        } else if (replacing && slot >= 0 && slot < static_cast<int>(replaced.size())) {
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

bool TEditSession::LockForCommand(const std::string& path) {
    CommandLock.emplace(Agg, path, ELockMode::Exclusive);
    if (*CommandLock) {
        return true;
    }
    // The lock has shown why it could not be had.
    CommandLock.reset();
    Reported = true;
    return false;
}

bool TEditSession::CheckRewritable() {
    // The lock comes first: every check after it sees the archive as the command will.
    if (!LockForCommand(Agg.AggFileName)) {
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
    // Only the work folder keeps one file per name; straight from the archive each entry is
    // read from its own place.
    if (const std::string shared =
            Road == ERoad::WorkFolder ? SharedWorkFileEntry() : std::string();
        !shared.empty()) {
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

bool TEditSession::CheckNewName(const std::string& name) {
    const std::optional<std::string> stored = StoredEntryName(name);
    if (stored && stored->size() + 1 > static_cast<std::size_t>(MaxNameLen)) {
        Report("Name too long " + name);
        return false;
    }
    // The loader refuses to rewrite an archive with such a name; don't make one. Nor one that
    // the archive's code page cannot hold.
    if (!stored || !IsPlainFileName(name)) {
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
    if (!DryRun && Road == ERoad::WorkFolder) {
        Agg.DeleteWorkFiles();
    }
    // A new archive that was never written has nothing on disk to read back.
    if (Creating) {
        Agg.Close();
    } else {
        Agg.Reload();
    }
}

std::vector<bool> TEditSession::ReportSelectedNames(bool present, const char* report) {
    std::vector<bool> flags(static_cast<std::size_t>(Wavs.Count()), false);
    for (int i = 0; i < Wavs.Count(); ++i) {
        if (!Wavs.Selected(i)) {
            continue;
        }
        if (const std::string name = EntryNameOf(i); (FindAggLine(name) >= 0) == present) {
            Report(name + report);
            flags[static_cast<std::size_t>(i)] = true;
        }
    }
    return flags;
}

bool TEditSession::EverySelected(const std::vector<bool>& flags) const {
    for (int i = 0; i < Wavs.Count(); ++i) {
        if (Wavs.Selected(i) &&
            (static_cast<std::size_t>(i) >= flags.size() || !flags[static_cast<std::size_t>(i)])) {
            return false;
        }
    }
    return true;
}

void TEditSession::LeaveUnwritten() {
    if (!DryRun) {
        RemoveLeftWorkFolder();
    }
}

bool TEditSession::CheckReplacements(bool adding, std::vector<bool>& refused,
                                     const std::vector<bool>& skipped) {
    // Which of two files of one name would be packed is nobody's guess.
    if (const std::string twice = DoubleWavName(); !twice.empty()) {
        Report("Duplicate entry " + twice);
        return false;
    }
    refused = CheckFormats();
    for (std::size_t i = 0; i < skipped.size() && i < refused.size(); ++i) {
        refused[i] = refused[i] || skipped[i];
    }
    // When every file is refused the archive is left as it is.
    if (EverySelected(refused)) {
        return false;
    }
    return CheckArchiveSize(adding, /*replacing=*/true) && (DryRun || PrepareRewrite());
}

bool TEditSession::PrepareRewrite() {
    if (Road == ERoad::Direct) {
        // What a killed run of the other road left goes all the same.
        RemoveLeftWorkFolder();
        SelectAllAggLines();
        return true;
    }
    return FillWorkFolder();
}

TEditSession::ETakeResult TEditSession::TakeContent(int line, const std::string& verb,
                                                    std::uint32_t& size) {
    return Road == ERoad::WorkFolder ? CopyIntoWorkFile(line, verb, size)
                                     : MeasureContentFile(line, size);
}

std::string TEditSession::OpenContentFile(TBinaryFile& in, const std::string& source,
                                          std::int64_t& length) {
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

TEditSession::ETakeResult TEditSession::MeasureContentFile(int line, std::uint32_t& size) {
    TBinaryFile in;
    std::int64_t length = 0;
    if (const std::string problem = OpenContentFile(in, Wavs.FilePath(line), length);
        !problem.empty()) {
        Report(problem);
        return ETakeResult::Skipped;
    }
    size = static_cast<std::uint32_t>(length);
    return ETakeResult::Done;
}

bool TEditSession::TakeNewContent(int line, const std::optional<TTargetFormat>& target,
                                  EContentSource source, TOCArray& entry) {
    const bool adding = source == EContentSource::Addition;
    const std::string verb = adding ? "Adding " : "Replacing ";
    const char* wouldDo = adding ? "Would add " : "Would replace ";
    std::uint32_t size = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> converted;
    if (target) {
        if (TakeConvertedContent(line, verb, *target, size, converted,
                                 LoudnessGoalFor(source, entry)) != ETakeResult::Done) {
            return false;
        }
        if (DryRun) {
            Agg.EventLog().AddLine(wouldDo + EntryNameOf(line));
        }
    } else if (DryRun) {
        if (MeasureContentFile(line, size) != ETakeResult::Done) {
            return false;
        }
        Agg.EventLog().AddLine(wouldDo + EntryNameOf(line));
    } else if (TakeContent(line, verb, size) != ETakeResult::Done) {
        return false;
    }
    entry.Record.DataSize = size;
    if (Road == ERoad::Direct) {
        entry.Source = source;
        entry.ContentFile = Wavs.FilePath(line);
        entry.ContentBytes = std::move(converted);
    }
    return true;
}

bool TEditSession::TakeWavLine(int line, const std::function<void(int)>& take) {
    if (StopIfCancelled()) {
        return false;
    }
    take(line);
    if (Broken) {
        ForgetNames();
        AbandonCommand();
        return false;
    }
    return true;
}

bool TEditSession::TakeSelectedWavs(const std::vector<bool>& refused,
                                    const std::function<void(int)>& take) {
    for (int i = 0; i < Wavs.Count(); ++i) {
        if (!Wavs.Selected(i) || (!refused.empty() && refused[static_cast<std::size_t>(i)])) {
            continue;
        }
        if (!TakeWavLine(i, take)) {
            return false;
        }
    }
    ForgetNames();
    if (DryRun) {
        TakeBack();
        return false;
    }
    return true;
}

bool TEditSession::RewriteOrTakeBack(EEntries entries) {
    if (Agg.RewriteArchive(Road, entries)) {
        return true;
    }
    // The archive on disk is as it was; bring the table back in line with it.
    Reported = true;
    TakeBack();
    return false;
}

} // namespace qv
