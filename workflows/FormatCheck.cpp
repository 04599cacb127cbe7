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
        const std::string name = EntryNameOf(line);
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
    ConvertTo.assign(static_cast<std::size_t>(Wavs.Count()), std::nullopt);
    MatchingLoudness = Loudness.MatchReplaced;
    const std::vector<TFormatChange> changes = FormatChanges();
    for (const TFormatChange& change : changes) {
        Agg.EventLog().AddLine(FormatChangeLine(change));
    }
    if (changes.empty()) {
        ConvertAllForLoudness(refused);
        return refused;
    }
    const EFormatAnswer answer =
        FormatQuestion->OffersConversion()
            ? FormatQuestion->AnswerFormatChanges(changes)
            : (FormatQuestion->ReplaceDespiteFormat(changes) ? EFormatAnswer::Replace
                                                             : EFormatAnswer::Refuse);
    if (answer == EFormatAnswer::Convert && FormatQuestion->MatchesLoudness()) {
        MatchingLoudness = true;
    }
    if (answer == EFormatAnswer::Replace) {
        ConvertAllForLoudness(refused);
        return refused;
    }
    for (const TFormatChange& change : changes) {
        const auto line = static_cast<std::size_t>(change.WavLine);
        if (answer == EFormatAnswer::Convert) {
            // An entry that is no WAV has no format to convert to: the file replaces it as it is.
            if (!change.Entry.IsWav) {
                continue;
            }
            const TTargetFormat target = TargetFormatOf(change.Entry);
            if (CanConvertTo(target)) {
                ConvertTo[line] = target;
                continue;
            }
            Report(NotConvertibleMessage(change.Name));
        } else {
            Report(FormatRefusedMessage(change.Name));
        }
        refused[line] = true;
    }
    ConvertAllForLoudness(refused);
    return refused;
}

void TEditSession::ConvertAllForLoudness(const std::vector<bool>& refused) {
    if (!MatchingLoudness) {
        return;
    }
    TEntryFormatReader entries(Agg.AggFileName);
    for (int line = 0; line < Wavs.Count(); ++line) {
        const auto index = static_cast<std::size_t>(line);
        if (!Wavs.Selected(line) || refused[index] || ConvertTo[index]) {
            continue;
        }
        const int slot = FindAggLine(EntryNameOf(line));
        if (slot < 0 || slot >= static_cast<int>(Agg.EntArray.size())) {
            continue;
        }
        // An entry that is no WAV, or of a format the converter does not write, takes the
        // file as it is, as without the loudness.
        const TSoundFormat format = entries.Read(Agg.EntArray[static_cast<std::size_t>(slot)]);
        const TTargetFormat target = TargetFormatOf(format);
        if (format.IsWav && CanConvertTo(target)) {
            ConvertTo[index] = target;
        } else {
            Agg.EventLog().AddLine("Loudness not matched " + EntryNameOf(line) +
                                   (format.IsWav ? ": the converter does not write its format"
                                                 : ": the entry is no WAV"));
        }
    }
}

} // namespace qv
