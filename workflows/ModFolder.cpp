/*
 * Turns the differences of two archives into a folder on disk, and lists the sound files of a
 * folder by their names. ExportMod first sorts the differences into slot lists, then refuses
 * double names, takes digests and builds the manifest text in memory. Only after that does it make
 * folders, extract entries and write the manifest, so a refusal on those grounds leaves the disk
 * untouched. Extraction works on the selected lines, so an export replaces the selection in an
 * archive it extracts from.
 */
#include "workflows/ModFolder.h"

#include "archive/ContentDigest.h"
#include "platform/FolderListing.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "platform/ReplacingFile.h"
#include "workflows/ModManifest.h"
#include "workflows/SoundFileNames.h"

#include <algorithm>
#include <unordered_map>

namespace qv {

namespace {

bool EndsWithWav(const std::string& name) {
    if (name.size() < 4) {
        return false;
    }
    std::string end = name.substr(name.size() - 4);
    // Setting bit 0x20 turns 'W' (0x57) into 'w' (0x77) and leaves '.' (0x2e) as it is, so a name
    // that ends in .WAV or .Wav matches too.
    std::transform(end.begin(), end.end(), end.begin(),
                   [](unsigned char c) { return static_cast<char>(c | 0x20); });
    return end == ".wav";
}

// Selects exactly the lines of slots.
void SelectSlots(TAggArchive& agg, const std::vector<int>& slots) {
    TAggLines& lines = agg.AggLines();
    // Whatever was selected before must go first, or it would be extracted along with slots. A
    // slot serves as the line number here, so the list has to run in step with EntArray.
    for (int i = 0; i < lines.Count(); ++i) {
        lines.SetSelected(i, false);
    }
    for (const int slot : slots) {
        lines.SetSelected(slot, true);
    }
}

// The content ids of slots of agg, by slot; false (shown) when one cannot be read.
bool ContentIds(TAggArchive& agg, const std::vector<int>& slots,
                std::unordered_map<int, TContentId>& ids) {
    TBinaryFile file;
    if (!file.OpenRead(agg.AggFileName)) {
        agg.Messages().Show("Cannot open " + agg.AggFileName);
        return false;
    }
    for (const int slot : slots) {
        const TOCArray& entry = agg.EntArray[static_cast<std::size_t>(slot)];
        std::string digest = EntryDigest(file, entry);
        if (digest.empty()) {
            agg.Messages().Show("Cannot read " + agg.AggFileName);
            return false;
        }
        ids[slot] = {entry.Record.DataSize, std::move(digest)};
    }
    return true;
}

// The first name of slots that agg holds more than once; empty when there is none.
std::string DoubleName(const TAggArchive& agg, const std::vector<int>& slots) {
    std::unordered_map<std::string, int> count;
    // Counts over the whole archive, not just slots, so a name is caught even when its twin is in
    // no difference. Names are compared byte for byte.
    for (const TOCArray& entry : agg.EntArray) {
        ++count[entry.Name];
    }
    for (const int slot : slots) {
        const std::string& name = agg.EntArray[static_cast<std::size_t>(slot)].Name;
        if (count[name] > 1) {
            return name;
        }
    }
    return {};
}

} // namespace

bool ExportMod(TAggArchive& older, TAggArchive& newer, const std::vector<TDifference>& differences,
               const std::string& dir, bool withBase) {
    IMessageBox& box = newer.Messages();
    std::vector<int> oldSlots; // every old entry the manifest names
    std::vector<int> newSlots; // every new entry the manifest names
    std::vector<int> brought;  // new entries whose bytes the mod carries
    std::vector<int> base;     // old entries whose bytes the base keeps
    // A changed entry lands in all four lists. A renamed one lands only in oldSlots and newSlots:
    // its content is the same on both sides, so no bytes of it are carried or kept.
    for (const TDifference& d : differences) {
        if (d.Kind == EDifference::TimeChanged) {
            continue;
        }
        if (d.OldSlot >= 0) {
            oldSlots.push_back(d.OldSlot);
        }
        if (d.NewSlot >= 0) {
            newSlots.push_back(d.NewSlot);
        }
        if (d.Kind == EDifference::Added || d.Kind == EDifference::Changed) {
            brought.push_back(d.NewSlot);
        }
        if (d.Kind == EDifference::Removed || d.Kind == EDifference::Changed) {
            base.push_back(d.OldSlot);
        }
    }
    for (TAggArchive* agg : {&older, &newer}) {
        if (const std::string twice = DoubleName(*agg, agg == &older ? oldSlots : newSlots);
            !twice.empty()) {
            box.Show("Duplicate entry " + twice);
            return false;
        }
    }
    std::unordered_map<int, TContentId> oldIds;
    std::unordered_map<int, TContentId> newIds;
    // The digests are looked up below with operator[], which would quietly make an empty id for a
    // slot that was not read. Each slot the manifest takes an id from must therefore be in
    // oldSlots or newSlots.
    if (!ContentIds(older, oldSlots, oldIds) || !ContentIds(newer, newSlots, newIds)) {
        return false;
    }

    // A name whose text is a stand-in has no text that would be stored as its bytes again.
    const TOCArray* standIn = nullptr;
    const auto nameOf = [&standIn](const TOCArray& entry) {
        // Only the first such entry is remembered, and the name is still returned, so the loop
        // below runs to its end and the refusal comes after it.
        if (!entry.StandInBytes.empty() && standIn == nullptr) {
            standIn = &entry;
        }
        return entry.Name;
    };
    TModManifest manifest;
    for (const TDifference& d : differences) {
        TModChange change;
        const TOCArray* was =
            d.OldSlot >= 0 ? &older.EntArray[static_cast<std::size_t>(d.OldSlot)] : nullptr;
        const TOCArray* now =
            d.NewSlot >= 0 ? &newer.EntArray[static_cast<std::size_t>(d.NewSlot)] : nullptr;
        switch (d.Kind) {
        case EDifference::TimeChanged:
            // This continues the for loop, not just the switch, so no empty change is pushed for a
            // difference in time alone.
            continue;
        case EDifference::Changed:
            // The braces fill Kind, Name, NewName, Before and After by position, so these lines
            // depend on the order of the fields in TModChange.
            change = {EModChange::Change, nameOf(*was), {}, oldIds[d.OldSlot], newIds[d.NewSlot]};
            break;
        case EDifference::Added:
            change = {EModChange::Add, nameOf(*now), {}, {}, newIds[d.NewSlot]};
            change.TimeStamp = now->Record.TimeStamp;
            break;
        case EDifference::Removed:
            change = {EModChange::Remove, nameOf(*was), {}, oldIds[d.OldSlot], {}};
            change.TimeStamp = was->Record.TimeStamp;
            // Slot 5 names entry 4 of the old archive, even when that one is removed as well. Slot
            // 0 has no entry before it and leaves Follows without a value.
            if (d.OldSlot > 0) {
                change.Follows = nameOf(older.EntArray[static_cast<std::size_t>(d.OldSlot - 1)]);
            }
            break;
        case EDifference::Renamed:
            change = {EModChange::Rename, nameOf(*was), nameOf(*now), oldIds[d.OldSlot],
                      oldIds[d.OldSlot]};
            break;
        }
        manifest.Changes.push_back(std::move(change));
    }
    std::string unstored = standIn != nullptr ? standIn->Name : std::string();
    const std::optional<std::string> text =
        standIn != nullptr ? std::nullopt : ManifestText(manifest, unstored);
    if (!text) {
        box.Show("Unsafe entry name " + unstored);
        return false;
    }

    const std::string folder = FolderPrefix(dir);
    const std::string baseFolder = FolderPrefix(folder + BaseFolderName);
    if (!MakeFolders(dir) || (withBase && !MakeFolders(baseFolder))) {
        // Either call may have failed: if dir exists by now, the base folder is the one to name.
        box.Show("Cannot create " + (FolderExists(dir) ? baseFolder : dir));
        return false;
    }
    if (!brought.empty()) {
        SelectSlots(newer, brought);
        if (!newer.OpenAndExtractSelected(folder)) {
            return false;
        }
    }
    if (withBase && !base.empty()) {
        SelectSlots(older, base);
        if (!older.OpenAndExtractSelected(baseFolder)) {
            return false;
        }
    }

    const std::string path = folder + ManifestName;
    TBinaryFile out;
    TReplacingFile file(out);
    // The steps stop at the first failure, so Abandon also runs when Begin itself did not succeed.
    if (!file.Begin(path) || !out.Write(text->data(), text->size()) || !file.Commit()) {
        file.Abandon();
        box.Show("Cannot write " + path);
        return false;
    }
    newer.EventLog().AddLine("Writing " + path);
    newer.EventLog().AddLine("Done");
    return true;
}

std::vector<std::string> ModFolderFiles(const std::string& dir, bool soundFiles) {
    std::vector<std::string> paths;
    const std::string folder = FolderPrefix(dir);
    for (const std::string& name : RegularFileNamesIn(dir)) {
        if (EndsWithWav(name) || (soundFiles && IsSoundFileName(name))) {
            paths.push_back(folder + name);
        }
    }
    // Makes the result independent of the order of the listing. The order is by bytes, so B.wav
    // comes before a.wav.
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace qv
