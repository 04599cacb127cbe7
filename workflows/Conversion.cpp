// Sound files converted on their way into the archive: replace converts a file to the format of
// the entry it replaces, add to the format asked for.
#include "archive/SoundPeaks.h"
#include "platform/Folders.h"
#include "workflows/EditSession.h"
#include "workflows/SoundFileNames.h"

namespace qv {

// Look-ups in the archive, the duplicate check and the size estimate all take a line's name from
// here, so they agree on it. StartCommand clears the flag, so a command that wants the other
// naming must set it afterwards.
std::string TEditSession::EntryNameOf(int line) const {
    return SoundNamesAsWav ? EntryNameForFile(Wavs.Text(line)) : Wavs.Text(line);
}

// Without a goal the conversion still runs, but no gain line is logged. An addition takes the
// fixed loudness of the settings, if there is one; a replacement takes the loudness measured in
// the entry it replaces.
std::optional<TLoudnessGoal> TEditSession::LoudnessGoalFor(EContentSource source,
                                                           const TOCArray& entry) {
    if (source == EContentSource::Addition) {
        if (!Loudness.NewEntries) {
            return std::nullopt;
        }
        return TLoudnessGoal{*Loudness.NewEntries, TruePeakCeilingDbtp};
    }
    if (!MatchingLoudness) {
        return std::nullopt;
    }
    // The entry's content, read from the archive, which the command has not yet changed.
    TBinaryFile archive;
    TSoundPeaks peaks;
    const std::string problem =
        archive.OpenRead(Agg.AggFileName)
            ? ComputeEntryPeaks(archive, entry, 0, peaks, Agg.CancelFlag(), /*loudness=*/true)
            : "Cannot read " + entry.Name;
    // A failed measurement is only logged and does not set Reported: the file is then converted
    // without a goal instead of being skipped.
    if (!problem.empty() || !peaks.Loudness.Lufs) {
        Agg.EventLog().AddLine("Loudness not matched " + entry.Name + ": " +
                               (problem.empty() ? "the entry is silent" : problem));
        return std::nullopt;
    }
    return TLoudnessGoal{*peaks.Loudness.Lufs, TruePeakCeilingDbtp};
}

// Sets converted only when the result is Done. TakeNewContent hands the bytes on to the entry on
// the direct road; on the other road the work file carries them.
TEditSession::ETakeResult
TEditSession::TakeConvertedContent(int line, const std::string& verb, const TTargetFormat& target,
                                   std::uint32_t& size,
                                   std::shared_ptr<const std::vector<std::uint8_t>>& converted,
                                   const std::optional<TLoudnessGoal>& goal) {
    const std::string name = EntryNameOf(line);
    auto bytes = std::make_shared<std::vector<std::uint8_t>>();
    // A dry run converts too, which finds files that fail and gives the real size; it leaves out
    // these log lines and the work file.
    if (!DryRun) {
        Agg.EventLog().AddLine("Converting " + name);
    }
    TGainReport gain;
    const std::string problem =
        ConvertSoundFile(Wavs.FilePath(line), target, *bytes, Agg.CancelFlag(), goal, &gain);
    if (problem == ConversionCancelled) {
        // The command's next step stops it, with its own log line.
        Reported = true;
        return ETakeResult::Skipped;
    }
    if (!problem.empty()) {
        Report(problem);
        return ETakeResult::Skipped;
    }
    if (goal) {
        Agg.EventLog().AddLine(GainLine(name, gain));
    }
    if (!DryRun) {
        Agg.EventLog().AddLine("Done");
    }
    size = static_cast<std::uint32_t>(bytes->size());
    if (Road == ERoad::WorkFolder && !DryRun) {
        const ETakeResult written = WriteWorkFile(name, *bytes, verb);
        if (written != ETakeResult::Done) {
            return written;
        }
    }
    // The move empties bytes, so its size and the work file have to be taken before this.
    converted = std::move(bytes);
    return ETakeResult::Done;
}

// An entry named in AddFormatLike takes precedence over AddFormat, which stays in place if that
// entry is refused.
bool TEditSession::ResolveAddFormat() {
    NewEntryFormat = AddFormat;
    if (AddFormatLike.empty()) {
        return true;
    }
    const int slot = FindAggLine(AddFormatLike);
    // Both bounds are checked because slot indexes EntArray below; a negative one means the name
    // was not found.
    if (slot < 0 || slot >= Agg.EntCount()) {
        Report(AddFormatLike + " is not found in agg file");
        return false;
    }
    const TSoundFormat format =
        ReadEntryFormat(Agg.AggFileName, Agg.EntArray[static_cast<std::size_t>(slot)]);
    const TTargetFormat target = TargetFormatOf(format);
    if (!format.IsWav || !CanConvertTo(target)) {
        Report(NotConvertibleMessage(AddFormatLike));
        return false;
    }
    NewEntryFormat = target;
    return true;
}

} // namespace qv
