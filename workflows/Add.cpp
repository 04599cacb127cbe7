#include "workflows/EditSession.h"

#include "platform/Paths.h"

namespace qv {

bool TEditSession::Add() {
    const TCommandScope scope(*this);
    if (!CheckReady("No .agg file is selected.", "No .wav files to add are selcted.", false)) {
        return false;
    }
    if (!ResolveAddFormat()) {
        return false;
    }
    // Converted, a sound file goes by its entry's WAV name.
    SoundNamesAsWav = NewEntryFormat.has_value();
    // The lines stay as they are while the command runs: the names of the files, as entries, are
    // looked up by hash.
    IndexAggLines();
    // Told before the work folder is filled; when no file is left, nothing is written.
    const std::vector<bool> there =
        ReportSelectedNames(/*present=*/true, " is already in agg file");
    if (EverySelected(there)) {
        LeaveUnwritten();
        return false;
    }
    if (!CheckArchiveSize(/*adding=*/true, /*replacing=*/false) || (!DryRun && !PrepareRewrite())) {
        return false;
    }
    return AddSelectedWavs(there);
}

bool TEditSession::AddSelectedWavs(const std::vector<bool>& refused) {
    // Add indexed the lines before its checks; the list has not changed since.
    if (!LineNames.Built()) {
        IndexAggLines();
    }
    const int oldCount = Agg.EntCount();
    Agg.EntArray.reserve(static_cast<std::size_t>(oldCount) +
                         static_cast<std::size_t>(Wavs.SelectedCount()));
    if (!TakeSelectedWavs(refused, [this](int line) { AddEntry(line); })) {
        return !Reported;
    }
    const bool added = Creating || Agg.EntCount() != oldCount;
    MergeNewEntries(oldCount);
    if (RewriteOrTakeBack(added ? EEntries::Changed : EEntries::Same)) {
        // Line i names slot i again, so that the next command sees the new names.
        RefillAggLines();
    }
    return !Reported;
}

void TEditSession::RefillAggLines() {
    TAggLines& lines = Agg.AggLines();
    lines.Clear();
    for (const TOCArray& slot : Agg.EntArray) {
        lines.Add(slot.Name);
    }
    SelectAllAggLines();
}

bool TEditSession::AddEntry(int line) {
    const std::string name = EntryNameOf(line);
    if (FindAggLine(name) != -1) {
        Report(name + " is already in agg file");
        return false;
    }
    if (!CheckNewName(name)) {
        return false;
    }
    // A double in the WAV list, or a name that the work folder does not tell from another.
    if (SharesWorkFile(name)) {
        Report(name + " is already in agg file");
        return false;
    }
    // Without a format to convert to, only WAV files are added: another sound in a WAV entry
    // would be no sound to the game.
    if (!NewEntryFormat && IsOtherSoundFile(Wavs.FilePath(line))) {
        Report("Not a WAV file " + Wavs.FilePath(line));
        return false;
    }
    TOCArray slot;
    slot.Name = name;
    slot.Record.NameLen = static_cast<std::int32_t>(name.size() + 1);
    if (!TakeNewContent(line, NewEntryFormat, EContentSource::Addition, slot)) {
        return false;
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
