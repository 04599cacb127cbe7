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
#include <vector>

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
        folder.Remove(WorkFolderMark);
        RemoveFolderIfEmpty(path);
    }
}

bool TEditSession::PrepareWorkFolder() {
    const std::string path = WorkFolderPath();
    TFolderHandle& folder = Agg.WorkFolder;
    bool created = false;
    switch (folder.OpenPrivate(path, created)) {
    case TFolderHandle::EPrivate::Ready:
        break;
    case TFolderHandle::EPrivate::Unsafe:
        Report("Unsafe work folder " + path);
        return false;
    case TFolderHandle::EPrivate::InUse:
        Report("Work folder in use " + path);
        return false;
    case TFolderHandle::EPrivate::CannotCreate:
        Report("Cannot create " + path);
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
            const int error = errno;
            folder.Close();
            RemoveFolderIfEmpty(path);
            Agg.TmpDir.clear();
            errno = error;
            Report("Cannot create " + path + "/" + WorkFolderMark);
            return false;
        }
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

TEditSession::ETakeResult TEditSession::CopyIntoWorkFile(int line, const std::string& verb,
                                                         std::uint32_t& size) {
    const std::string name = EntryNameOf(line);
    const std::string source = Wavs.FilePath(line);
    const std::string work = Agg.TmpDir + name;
    TBinaryFile& in = Agg.InFile;
    TBinaryFile& out = Agg.OutFile;
    std::int64_t length = 0;
    if (const std::string problem = OpenContentFile(in, source, length); !problem.empty()) {
        Report(problem);
        return ETakeResult::Skipped;
    }
    if (!CreateWorkFile(name)) {
        in.Close();
        Report("Unable to create " + name);
        return ETakeResult::Skipped;
    }
    Agg.EventLog().AddLine(verb + name);
    size = static_cast<std::uint32_t>(length);

    // The work file is emptied now; a copy that breaks off leaves no entry data to fall back on.
    const auto broken = [&](const std::string& message) {
        in.Close();
        out.Close();
        Agg.WorkFolder.Remove(name);
        Broken = true;
        Report(message);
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
    return ETakeResult::Done;
}

bool TEditSession::CreateWorkFile(const std::string& name) {
    const std::string work = Agg.TmpDir + name;
    TBinaryFile& out = Agg.OutFile;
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
    if (!CreateWorkFile(name)) {
        Report("Unable to create " + name);
        return ETakeResult::Skipped;
    }
    Agg.EventLog().AddLine(verb + name);
    const std::string work = Agg.TmpDir + name;
    if (!Agg.OutFile.Write(bytes.data(), bytes.size()) || !Agg.OutFile.Close()) {
        Agg.OutFile.Close();
        Agg.WorkFolder.Remove(name);
        Broken = true;
        Report("Cannot write " + work);
        return ETakeResult::Broken;
    }
    Agg.EventLog().AddLine("Done");
    return ETakeResult::Done;
}

} // namespace qv
