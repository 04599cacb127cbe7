#include "workflows/EditSession.h"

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
    // Which of two files of one name would be packed is nobody's guess: that ends it first.
    if (const std::string twice = DoubleWavName(); !twice.empty()) {
        Report("Duplicate entry " + twice);
        return false;
    }
    // Told before the work folder is filled; when no file is left, nothing is written.
    const std::vector<bool> missing =
        ReportSelectedNames(/*present=*/false, " is not found in agg file");
    if (EverySelected(missing)) {
        LeaveUnwritten();
        return false;
    }
    std::vector<bool> refused;
    if (!CheckReplacements(/*adding=*/false, refused, missing)) {
        return false;
    }
    int replaced = 0;
    if (!TakeSelectedWavs(
            refused, [this, &replaced](int line) { replaced += ReplaceEntry(line) ? 1 : 0; })) {
        return !Reported;
    }
    RewriteOrTakeBack(replaced > 0 ? EEntries::Changed : EEntries::Same);
    return !Reported;
}

bool TEditSession::ReplaceEntry(int line) {
    const std::string name = EntryNameOf(line);
    const int slot = SoleEntryOf(name);
    if (slot < 0) {
        return false;
    }
    const auto index = static_cast<std::size_t>(line);
    return TakeNewContent(line, index < ConvertTo.size() ? ConvertTo[index] : std::nullopt,
                          EContentSource::Replacement,
                          Agg.EntArray[static_cast<std::size_t>(slot)]);
}

} // namespace qv
