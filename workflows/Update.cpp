#include "workflows/EditSession.h"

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
    SoundNamesAsWav = FormatQuestion->OffersConversion() || NewEntryFormat.has_value();
    // Only the files of names in the archive have a format to keep.
    std::vector<bool> refused;
    if (!CheckReplacements(/*adding=*/true, refused)) {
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
        if (!TakeWavLine(i, [this](int line) { ReplaceEntry(line); })) {
            return false;
        }
    }
    // The new names, as by the add, and the one rewrite for all.
    return AddSelectedWavs();
}

} // namespace qv
