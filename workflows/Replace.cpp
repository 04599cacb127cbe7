#include "workflows/EditSession.h"

#include <algorithm>

namespace qv {

bool TEditSession::Replace() {
    const TCommandScope scope(*this);
    if (!CheckReady("No .agg file has been selected.", "No .wav replacements selcted.", true)) {
        return false;
    }
    // Where files may be converted, a sound file goes by its entry's WAV name.
    SoundNamesAsWav = FormatQuestion->OffersConversion();
    // The lines stay as they are while the command runs: their names are looked up by hash.
    IndexAggLines();
    // Which of two files of one name would be packed is nobody's guess.
    if (const std::string twice = DoubleWavName(); !twice.empty()) {
        Report("Duplicate entry " + twice);
        return false;
    }
    const std::vector<bool> refused = CheckFormats();
    // When every file is refused the archive is left as it is.
    if (std::count(refused.begin(), refused.end(), true) == Wavs.SelectedCount()) {
        return false;
    }
    if (!CheckArchiveSize(/*adding=*/false, /*replacing=*/true) || (!DryRun && !PrepareRewrite())) {
        return false;
    }
    int replaced = 0;
    if (!TakeSelectedWavs(
            refused, [this, &replaced](int line) { replaced += ReplaceEntry(line) ? 1 : 0; })) {
        return !Reported;
    }
    Agg.SameEntries = replaced == 0;
    RebuildOrReload();
    return !Reported;
}

bool TEditSession::ReplaceEntry(int line) {
    const std::string name = EntryNameOf(line);
    const int slot = SoleEntryOf(name);
    if (slot < 0) {
        return false;
    }
    std::uint32_t size = 0;
    std::shared_ptr<const std::vector<std::uint8_t>> converted;
    const auto index = static_cast<std::size_t>(line);
    const std::optional<TTargetFormat> target =
        index < ConvertTo.size() ? ConvertTo[index] : std::nullopt;
    if (target) {
        if (TakeConvertedContent(line, "Replacing ", *target, size, converted) !=
            ETakeResult::Done) {
            return false;
        }
        if (DryRun) {
            Agg.EventLog().AddLine("Would replace " + name);
        }
    } else if (DryRun) {
        if (MeasureContentFile(line, size) != ETakeResult::Done) {
            return false;
        }
        Agg.EventLog().AddLine("Would replace " + name);
    } else if (TakeContent(line, "Replacing ", size) != ETakeResult::Done) {
        return false;
    }
    TOCArray& entry = Agg.EntArray[static_cast<std::size_t>(slot)];
    entry.Record.DataSize = size;
    if (Road == ERoad::Direct) {
        entry.Source = EContentSource::Replacement;
        entry.ContentFile = Wavs.FilePath(line);
        entry.ContentBytes = std::move(converted);
    }
    return true;
}

} // namespace qv
