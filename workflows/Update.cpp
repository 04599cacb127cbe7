#include "workflows/EditSession.h"

#include <algorithm>

namespace qv {

bool TEditSession::Update() {
    const TCommandScope scope(*this);
    if (!CheckReady("No .agg file is selected.", "No .wav files to add are selcted.", false)) {
        return false;
    }
    IndexAggLines();
    if (!ResolveAddFormat()) {
        return false;
    }
    // Where files may be converted, a sound file goes by its entry's WAV name: door.flac
    // replaces door.wav, or is added as door.wav when converted to the format asked for.
    SoundNamesAsWav = FormatQuestion->OffersConversion() || AddFormat.has_value();
    // Which of two files of one name would be packed is nobody's guess.
    if (const std::string twice = DoubleWavName(); !twice.empty()) {
        Report("Duplicate entry " + twice);
        return false;
    }
    // Only the files of names in the archive have a format to keep.
    const std::vector<bool> refused = CheckFormats();
    if (std::count(refused.begin(), refused.end(), true) == Wavs.SelectedCount()) {
        return false;
    }
    if (!CheckArchiveSize(/*adding=*/true, /*replacing=*/true) || (!DryRun && !PrepareRewrite())) {
        return false;
    }
    for (int i = 0; i < Wavs.Count(); ++i) {
        if (!Wavs.Selected(i)) {
            continue;
        }
        // Whatever does not become a new entry leaves the selection that the add goes over.
        const bool known = FindAggLine(EntryNameOf(i)) >= 0;
        if (!known || refused[static_cast<std::size_t>(i)]) {
            Wavs.SetSelected(i, !known);
            continue;
        }
        Wavs.SetSelected(i, false);
        if (StopIfCancelled()) {
            return false;
        }
        ReplaceEntry(i);
        if (Broken) {
            ForgetNames();
            AbandonCommand();
            return false;
        }
    }
    // The new names, as by the add, and the one rewrite for all.
    return AddSelectedWavs();
}

} // namespace qv
