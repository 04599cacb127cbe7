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
    std::vector<bool> refused;
    if (!CheckReplacements(/*adding=*/false, refused)) {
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
