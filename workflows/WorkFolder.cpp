// The work folder of the commands that go through it: where it lies, making and clearing it,
// the entries extracted into it, the WAV files copied into it, and the names that would share
// one work file.
#include "workflows/EditSession.h"

#include "archive/BlockCopier.h"
#include "platform/FileDescriptor.h"
#include "platform/FolderHandle.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "workflows/NameIndex.h"

#include <algorithm>
#include <cerrno>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace qv {

namespace {

// True when the folder bears the program's mark; then every file in it but the mark, left by a
// run that was killed before its end, is removed.
bool ClearWhatARunLeft(const TFolderHandle& folder,
                       const std::vector<TFolderHandle::TName>& names) {
    const bool marked = std::any_of(names.begin(), names.end(), [](const auto& n) {
        return n.Name == WorkFolderMark && !n.IsFolder;
    });
    if (marked) {
        for (const TFolderHandle::TName& name : names) {
            if (!name.IsFolder && name.Name != WorkFolderMark) {
                folder.Remove(name.Name);
            }
        }
    }
    return marked;
}

} // namespace

void TEditSession::RemoveLeftWorkFolder() {
    if (!Agg.WorkFolderRemoval.Wait(Agg.CancelFlag())) {
        return; // the command stops at its next step
    }
    const std::string path = WorkFolderPath();
    if (!PathExists(path)) {
        return;
    }
    // Only a folder that is safe to work in and that no other command uses now; a folder of
    // the user's is left as it is.
    TFolderHandle folder;
    bool created = false;
    if (folder.OpenPrivate(path, created, std::chrono::milliseconds(0)) !=
        TFolderHandle::EPrivate::Ready) {
        return;
    }
    // An empty folder without the mark is one that a run made and could not mark (it was
    // killed, or the mark could not be made): nothing of the user's is lost with it.
    const std::vector<TFolderHandle::TName> names = folder.Names();
    if (created || names.empty() || ClearWhatARunLeft(folder, names)) {
        folder.RemoveMark(WorkFolderMark);
        RemoveFolderIfEmpty(path);
    }
}

bool TEditSession::PrepareWorkFolder() {
    // The folder of a command that was cancelled may still be going.
    if (!Agg.WorkFolderRemoval.Wait(Agg.CancelFlag())) {
        Reported = true;
        Agg.StopIfCancelled();
        return false;
    }
    const std::string path = WorkFolderPath();
    TFolderHandle& folder = Agg.WorkFolder;
    bool created = false;
    const TFolderHandle::EPrivate opened = folder.OpenPrivate(path, created);
    const int error = errno;
    switch (opened) {
    case TFolderHandle::EPrivate::Ready:
        break;
    case TFolderHandle::EPrivate::Unsafe:
        Report("Unsafe work folder " + path);
        return false;
    case TFolderHandle::EPrivate::InUse:
        Report("Work folder in use " + path);
        return false;
    case TFolderHandle::EPrivate::CannotCreate:
        ReportFailure("Cannot create ", path, path, error);
        return false;
    }
    Agg.TmpDir = FolderPrefix(path);
    const std::vector<TFolderHandle::TName> names = folder.Names();
    if (!ClearWhatARunLeft(folder, names) && (created || names.empty())) {
        // A folder from before that holds files of the user's is used as it is, and what it
        // holds is left alone.
        const TFileDescriptor mark(folder.CreateFile(WorkFolderMark));
        if (!mark.IsOpen() && created) {
            // A folder of the program's own without its mark would look like the user's: it
            // goes again, and the command with it (the message keeps the reason of the failure).
            const int markError = errno;
            folder.Close();
            RemoveFolderIfEmpty(path);
            Agg.TmpDir.clear();
            const std::string markPath = path + "/" + WorkFolderMark;
            ReportFailure("Cannot create ", markPath, markPath, markError);
            return false;
        }
        // On the disk before any work file, so that a power cut never leaves them unmarked.
        folder.Sync();
    }
    return true;
}

std::string TEditSession::SharedWorkFileEntry() {
    const std::vector<TOCArray>& slots = Agg.EntArray;
    // Names in strictly rising order once folded share nothing, which one pass shows for an
    // archive kept in name order; any other table is indexed whole.
    bool rising = true;
    std::string last;
    for (std::size_t i = 0; i < slots.size() && rising; ++i) {
        std::string folded = FoldCase(slots[i].Name);
        rising = i == 0 || last < folded;
        last = std::move(folded);
    }
    if (rising) {
        return {};
    }
    TNameIndex names(/*folded=*/true);
    names.Reserve(slots.size());
    for (std::size_t i = 0; i < slots.size(); ++i) {
        names.Add(slots[i].Name, static_cast<int>(i));
    }
    if (const int exact = names.FirstDouble(); exact >= 0) {
        return slots[static_cast<std::size_t>(exact)].Name;
    }
    const int folded = names.FirstFoldedDouble();
    // Only probe the file system when the names would need it.
    if (folded < 0 || WorkFolderTellsCase()) {
        return {};
    }
    return slots[static_cast<std::size_t>(folded)].Name;
}

bool TEditSession::SharesWorkFile(const std::string& name) {
    if (!TableNames.Built()) {
        IndexWavNames();
        const std::vector<TOCArray>& slots = Agg.EntArray;
        for (std::size_t i = 0; i < slots.size(); ++i) {
            if (WavNames.HoldsFolded(slots[i].Name)) {
                TableNames.Add(slots[i].Name, static_cast<int>(i));
            }
        }
        TableNames.SetBuilt();
    }
    if (!WavNames.HoldsFolded(name)) {
        // Not a name the index was made for: the table is looked through.
        const std::string folded = FoldCase(name);
        bool sameFolded = false;
        for (const TOCArray& slot : Agg.EntArray) {
            if (slot.Name == name) {
                return true;
            }
            sameFolded = sameFolded || FoldCase(slot.Name) == folded;
        }
        return sameFolded && !WorkFolderTellsCase();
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
    std::unordered_set<std::string> existed;
    for (const TFolderHandle::TName& entry : Agg.WorkFolder.Names()) {
        existed.insert(entry.Name);
    }
    if (Agg.OpenAndExtractSelected(Agg.TmpDir)) {
        return true;
    }
    // A rebuild from an incomplete work folder would lose entries: stop with the archive as it
    // is, and take back what the extraction made (its files and what it left of its copies).
    Reported = true;
    std::vector<std::string> made;
    for (TFolderHandle::TName& entry : Agg.WorkFolder.Names()) {
        if (!entry.IsFolder && existed.count(entry.Name) == 0) {
            made.push_back(std::move(entry.Name));
        }
    }
    Agg.CloseWorkFolder(std::move(made));
    return false;
}

TEditSession::ETakeResult TEditSession::CopyIntoWorkFile(int line, const std::string& verb,
                                                         std::uint32_t& size) {
    const std::string name = EntryNameOf(line);
    const std::string source = Wavs.FilePath(line);
    const std::string work = Agg.TmpDir + name;
    // The copy has streams of its own: the archive's stay free for the archive.
    TBinaryFile in;
    TBinaryFile out;
    std::int64_t length = 0;
    if (const std::string problem = OpenContentFile(in, source, length); !problem.empty()) {
        Report(problem);
        return ETakeResult::Skipped;
    }
    if (!CreateWorkFile(name, out)) {
        const int error = errno;
        in.Close();
        ReportFailure("Unable to create ", name, work, error);
        return ETakeResult::Skipped;
    }
    Agg.EventLog().AddLine(verb + name);
    size = static_cast<std::uint32_t>(length);

    // The work file is emptied now; a copy that breaks off leaves no entry data to fall back on.
    const auto broken = [&](const char* fixed, const std::string& path) {
        const int error = errno; // of the call that failed, before the clean-up
        in.Close();
        out.Close();
        Agg.WorkFolder.Remove(name);
        Broken = true;
        if (std::string_view(fixed) == "Cannot read ") {
            Report(fixed + path);
        } else {
            ReportFailure(fixed, path, path, error);
        }
        return ETakeResult::Broken;
    };
    switch (CopyBlocks(in, out, size, {}, Agg.CancelFlag())) {
    case qv::ECopyResult::Cancelled:
        in.Close();
        out.Close();
        Agg.WorkFolder.Remove(name);
        Broken = true;
        Reported = true;
        Agg.StopIfCancelled();
        return ETakeResult::Broken;
    case qv::ECopyResult::ReadFailed:
        return broken("Cannot read ", source);
    case qv::ECopyResult::WriteFailed:
        return broken("Cannot write ", work);
    case qv::ECopyResult::Done:
        break;
    }
    in.Close();
    if (!out.Close()) {
        return broken("Cannot write ", work);
    }
    Agg.EventLog().AddLine("Done");
    return ETakeResult::Done;
}

bool TEditSession::CreateWorkFile(const std::string& name, TBinaryFile& out) {
    // Whatever stands in the work folder under the name (the extracted entry, or a file or link
    // left there before) goes, and the copy gets a new file of its own: nothing is written
    // through a link or into a file with other names.
    const TFolderHandle& folder = Agg.WorkFolder;
    if (folder.Exists(name)) {
        folder.Remove(name);
    }
    return out.Adopt(folder.CreateFile(name), true);
}

TEditSession::ETakeResult TEditSession::WriteWorkFile(const std::string& name,
                                                      const std::vector<std::uint8_t>& bytes,
                                                      const std::string& verb) {
    TBinaryFile out;
    const std::string work = Agg.TmpDir + name;
    if (!CreateWorkFile(name, out)) {
        ReportFailure("Unable to create ", name, work, errno);
        return ETakeResult::Skipped;
    }
    Agg.EventLog().AddLine(verb + name);
    if (!out.Write(bytes.data(), bytes.size()) || !out.Close()) {
        const int error = errno;
        out.Close();
        Agg.WorkFolder.Remove(name);
        Broken = true;
        ReportFailure("Cannot write ", work, work, error);
        return ETakeResult::Broken;
    }
    Agg.EventLog().AddLine("Done");
    return ETakeResult::Done;
}

} // namespace qv
