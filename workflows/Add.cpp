#include "workflows/EditSession.h"

#include "platform/Paths.h"

namespace qv {

bool TEditSession::Add() {
    const TCommandScope scope(*this);
    if (!CheckReady("No .agg file is selected.", "No .wav files to add are selcted.")) {
        return false;
    }
    // The lines stay as they are while the command runs: their names are looked up by hash.
    IndexAggLines();
    if (!CheckArchiveSize(/*adding=*/true) || !PrepareRewrite()) {
        return false;
    }
    const int oldCount = Agg.EntCount();
    Agg.EntArray.reserve(static_cast<std::size_t>(oldCount) +
                         static_cast<std::size_t>(Wavs.SelectedCount()));
    for (int i = 0; i < Wavs.Count(); ++i) {
        if (!Wavs.Selected(i)) {
            continue;
        }
        AddEntry(i);
        if (Broken) {
            ForgetNames();
            AbandonCommand();
            return false;
        }
    }
    ForgetNames();
    MergeNewEntries(oldCount);
    if (RebuildOrReload()) {
        // Line i names slot i again, so that the next command sees the new names.
        TAggLines& lines = Agg.AggLines();
        lines.Clear();
        for (const TOCArray& slot : Agg.EntArray) {
            lines.Add(slot.Name);
        }
        SelectAllAggLines();
    }
    return !Reported;
}

bool TEditSession::AddEntry(int line) {
    const std::string name = Wavs.Text(line);
    if (FindAggLine(name) != -1) {
        Report(name + " is already in agg file");
        return false;
    }
    if (name.size() + 1 > static_cast<std::size_t>(MaxNameLen)) {
        Report("Name too long " + name);
        return false;
    }
    // The loader refuses to rewrite an archive with such a name; don't make one.
    if (!IsPlainFileName(name)) {
        Report("Unsafe entry name " + name);
        return false;
    }
    // A double in the WAV list, or a name that the work folder does not tell from another.
    if (SharesWorkFile(name)) {
        Report(name + " is already in agg file");
        return false;
    }
    std::uint32_t size = 0;
    if (TakeContent(line, "Adding ", size) != ECopyResult::Done) {
        return false;
    }
    TOCArray slot;
    slot.Name = name;
    slot.Record.NameLen = static_cast<std::int32_t>(name.size() + 1);
    slot.Record.DataSize = size;
    if (!ThroughWorkFolder) {
        slot.Source = EContentSource::Addition;
        slot.ContentFile = Wavs.FilePath(line);
    }
    slot.Record.TimeStamp = static_cast<std::int32_t>(Clock());
    // The new entry takes slot EntCount: refused names took no slot.
    if (TableNames.Built()) {
        TableNames.Add(slot.Name, static_cast<int>(Agg.EntArray.size()));
    }
    Agg.EntArray.push_back(std::move(slot));
    return true;
}

} // namespace qv
