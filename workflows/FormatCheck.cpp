#include "workflows/FormatCheck.h"

#include "platform/Folders.h"
#include "workflows/EditSession.h"

namespace qv {

std::string FormatChangeLine(const TFormatChange& change) {
    return "Format differs " + change.Name + ": " + change.Entry.Describe() + " -> " +
           change.File.Describe();
}

std::string FormatRefusedMessage(const std::string& name) {
    return "Format differs, not replaced " + name;
}

std::vector<TFormatChange> TEditSession::FormatChanges() {
    std::vector<TFormatChange> changes;
    TEntryFormatReader entries(Agg.AggFileName);
    for (int line = 0; line < Wavs.Count(); ++line) {
        if (!Wavs.Selected(line)) {
            continue;
        }
        const std::string name = Wavs.Text(line);
        const int slot = FindAggLine(name);
        // Names not in the archive and files that cannot be read get their own messages later.
        if (slot < 0 || slot >= static_cast<int>(Agg.EntArray.size()) ||
            !FileExists(Wavs.FilePath(line))) {
            continue;
        }
        TFormatChange change{name, line, entries.Read(Agg.EntArray[static_cast<std::size_t>(slot)]),
                             ReadFileFormat(Wavs.FilePath(line))};
        // A file that is no WAV differs from every WAV entry; in place of an entry that is no WAV
        // either, nothing is known to differ.
        if (!change.File.SameFormat(change.Entry)) {
            changes.push_back(std::move(change));
        }
    }
    return changes;
}

std::vector<bool> TEditSession::CheckFormats() {
    std::vector<bool> refused(static_cast<std::size_t>(Wavs.Count()), false);
    const std::vector<TFormatChange> changes = FormatChanges();
    for (const TFormatChange& change : changes) {
        Agg.EventLog().AddLine(FormatChangeLine(change));
    }
    if (changes.empty() || FormatQuestion->ReplaceDespiteFormat(changes)) {
        return refused;
    }
    for (const TFormatChange& change : changes) {
        Report(FormatRefusedMessage(change.Name));
        refused[static_cast<std::size_t>(change.WavLine)] = true;
    }
    return refused;
}

} // namespace qv
