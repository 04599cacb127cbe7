/*
 * Carries out a mod on the loaded archive, or takes it off again, as one rewrite. ApplyMod reads
 * the manifest, StepsOf turns its changes into steps for the wanted direction, and each step is
 * judged against the untouched archive as due, done or in conflict. Only then is a new entry table
 * built from the due steps and handed to the rewrite, so a conflict without force, a dry run or a
 * mod already applied leaves the archive unwritten. A folder without a manifest takes a shorter
 * way: its sound files are selected in the WAV list and go through Update.
 */
#include "workflows/EditSession.h"

#include "archive/ContentDigest.h"
#include "platform/Folders.h"
#include "platform/NameOrder.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "workflows/ModFolder.h"
#include "workflows/ModManifest.h"
#include "workflows/NameIndex.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace qv {

namespace {

// One change of the mod as it is carried out in this direction: taking a mod off carries out
// the inverse of each of its changes.
struct TModStep {
    // The change as seen in this direction: Before is what the archive should hold now, After what
    // it is to hold once the step is done.
    TModChange Change;
    std::string Source;   // the file that gives the entry its content (change, add)
    bool PutBack = false; // an add that goes after the entry Follows names
};

// Builds one step for each change, in manifest order for both directions. Applying takes new
// contents from the mod's folder; taking off takes the replaced and removed contents from its base
// folder. A rename needs no file, as its content stays.
std::vector<TModStep> StepsOf(const TModManifest& manifest, const std::string& dir, bool reverse) {
    const std::string mod = FolderPrefix(dir);
    const std::string base = FolderPrefix(mod + BaseFolderName);
    std::vector<TModStep> steps;
    for (const TModChange& change : manifest.Changes) {
        TModStep step{change, {}, false};
        TModChange& inverse = step.Change;
        if (!reverse) {
            if (change.Kind == EModChange::Change || change.Kind == EModChange::Add) {
                step.Source = mod + change.Name;
            }
            steps.push_back(std::move(step));
            continue;
        }
        switch (change.Kind) {
        case EModChange::Change:
            // A change from content X to Y becomes one from Y to X, so the later checks need not
            // know the direction: the archive must hold Y, and the base file must hold X.
            std::swap(inverse.Before, inverse.After);
            step.Source = base + change.Name;
            break;
        case EModChange::Add:
            inverse.Kind = EModChange::Remove;
            // The entry may be removed only while it still holds what the mod added, so the added
            // content becomes the expected one.
            inverse.Before = change.After;
            break;
        case EModChange::Remove:
            inverse.Kind = EModChange::Add;
            inverse.After = change.Before;
            step.Source = base + change.Name;
            step.PutBack = true;
            break;
        case EModChange::Rename:
            std::swap(inverse.Name, inverse.NewName);
            break;
        }
        steps.push_back(std::move(step));
    }
    return steps;
}

// What a step finds in the archive.
enum class EStepState { Due, Done, Conflict };

} // namespace

// With reverse the manifest is required, since a plain folder does not tell what its files
// replaced. With force the steps in conflict are passed over and the due ones still carried out.
bool TEditSession::ApplyMod(const std::string& dir, bool reverse, bool force) {
    const std::string manifestPath = FolderPrefix(dir) + ManifestName;
    if (!FileExists(manifestPath) && !reverse) {
        // A folder of sound files, as modders share them: the files replace their entries or
        // are added.
        if (!FolderExists(dir)) {
            Report("Cannot open " + dir);
            return false;
        }
        const std::vector<std::string> files =
            ModFolderFiles(dir, FormatQuestion->OffersConversion() || AddFormat.has_value());
        // Update works on the selection, so files of other folders are unselected first. Selecting
        // by folder afterwards also takes in files of dir that were in the list before.
        for (int i = 0; i < Wavs.Count(); ++i) {
            Wavs.SetSelected(i, false);
        }
        AddWavFiles(files);
        for (int i = 0; i < Wavs.Count(); ++i) {
            Wavs.SetSelected(i, SameFolder(Wavs.Folder(i), dir));
        }
        return Update();
    }

    const TCommandScope scope(*this);
    // One rewrite straight from the archive and the mod's files.
    const ERoad road = std::exchange(Road, ERoad::Direct);
    // Puts the former road back on every return below; left at Direct, it would carry over into
    // the next command.
    struct TRoadBack {
        ERoad& Road;
        ERoad Was;
        ~TRoadBack() { Road = Was; }
    } roadBack{Road, road};

    if (!CheckLoaded()) {
        return false;
    }
    std::string text;
    if (!ReadManifest(manifestPath, text)) {
        return false;
    }
    TManifestFault fault;
    const std::optional<TModManifest> manifest = ParseManifest(text, fault);
    if (!manifest) {
        // The line number and the name that cannot be held are added only where the parser gave
        // them.
        Report("Bad mod manifest " + manifestPath +
               (fault.Line > 0 ? ": line " + std::to_string(fault.Line) : std::string()) +
               (fault.Unheld.empty() ? std::string()
                                     : ": no name of this system's code page: " + fault.Unheld));
        return false;
    }
    std::vector<TModStep> steps = StepsOf(*manifest, dir, reverse);
    // Outside data: every name must be one an entry may bear, and each one a change's alone.
    std::unordered_set<std::string> named;
    for (const TModStep& step : steps) {
        const TModChange& c = step.Change;
        for (const std::string* name : {&c.Name, &c.NewName}) {
            // A rename of "Door.wav" to "door.wav" folds to one name, so entering both in the set
            // would report it as a double. Changes without a new name have nothing to enter.
            if (name == &c.NewName && (name->empty() || FoldCase(c.NewName) == FoldCase(c.Name))) {
                // No new name, or one that changes only the case of the name.
                if (!name->empty() && !CheckNewName(*name)) {
                    return false;
                }
                continue;
            }
            if (!CheckNewName(*name)) {
                return false;
            }
            // A chain such as a to b together with b to c is refused here too, since b is named
            // twice. The steps therefore do not depend on one another's names and can all be
            // judged against the archive as it stands.
            if (!named.insert(FoldCase(*name)).second) {
                Report("Bad mod manifest " + manifestPath + ": " + *name + " twice");
                return false;
            }
        }
    }
    if (!CheckRewritable()) {
        return false;
    }

    // slotsOf goes by the exact name, foldedCount by the name without regard to case: with "a.wav"
    // and "A.wav" in the archive, each has one slot, but their folded name counts 2. Names the mod
    // does not mention are left out.
    std::unordered_map<std::string, std::vector<int>> slotsOf;
    std::unordered_map<std::string, int> foldedCount;
    for (int i = 0; i < Agg.EntCount(); ++i) {
        const std::string& name = Agg.EntArray[static_cast<std::size_t>(i)].Name;
        if (named.contains(FoldCase(name))) {
            slotsOf[name].push_back(i);
            ++foldedCount[FoldCase(name)];
        }
    }
    TBinaryFile archive;
    std::unordered_map<int, std::string> digests;
    const auto holds = [&](int slot, const TContentId& content) {
        const TOCArray& entry = Agg.EntArray[static_cast<std::size_t>(slot)];
        if (entry.Record.DataSize != content.Size) {
            return false; // told without reading
        }
        // A slot's digest is kept, because a change may ask about the same slot twice, for After
        // and then for Before, and each digest means reading the entire entry.
        auto [at, fresh] = digests.try_emplace(slot);
        if (fresh) {
            if (!archive.IsOpen() && !archive.OpenRead(Agg.AggFileName)) {
                return false;
            }
            at->second = EntryDigest(archive, entry);
        }
        return at->second == content.Sha256;
    };
    // The one slot of name; -1 when there is none, -2 when there are more.
    const auto soleSlot = [&](const std::string& name) {
        const auto found = slotsOf.find(name);
        if (found == slotsOf.end()) {
            return -1;
        }
        return found->second.size() == 1 ? found->second.front() : -2;
    };
    // A new name that another entry's takes on a file system that ignores case.
    const auto takenInCase = [&](const std::string& name, int own) {
        return foldedCount[FoldCase(name)] > (own >= 0 ? 1 : 0);
    };

    // Both lists run parallel to steps: states[k] and slots[k] belong to steps[k]. All steps are
    // judged before the table is touched, so the user sees every conflict at once.
    std::vector<EStepState> states;
    std::vector<int> slots;
    bool conflicts = false;
    IEventLog& log = Agg.EventLog();
    for (const TModStep& step : steps) {
        const TModChange& c = step.Change;
        const int slot = soleSlot(c.Name);
        // A step is in conflict unless one of the cases below proves it due or done.
        EStepState state = EStepState::Conflict;
        const int target = slot;
        bool shown = false; // a problem of the mod's file, shown as such
        switch (c.Kind) {
        case EModChange::Change:
            if (slot >= 0) {
                // After is asked first: where both contents are the same, the change counts as
                // done and causes no rewrite.
                state = holds(slot, c.After)    ? EStepState::Done
                        : holds(slot, c.Before) ? EStepState::Due
                                                : EStepState::Conflict;
            }
            break;
        case EModChange::Add:
            // A name already there with other content, or there in another case, stays a conflict:
            // adding must not replace an entry the mod does not know.
            if (slot == -1 && !takenInCase(c.Name, -1)) {
                state = EStepState::Due;
            } else if (slot >= 0 && holds(slot, c.After)) {
                state = EStepState::Done;
            }
            break;
        case EModChange::Remove:
            // No such entry means the removal has been done, unless the name is there in another
            // case, which may be a different entry.
            if (slot == -1) {
                state = takenInCase(c.Name, -1) ? EStepState::Conflict : EStepState::Done;
            } else if (slot >= 0 && holds(slot, c.Before)) {
                state = EStepState::Due;
            }
            break;
        case EModChange::Rename: {
            const int renamed = soleSlot(c.NewName);
            if (slot >= 0 && renamed == -1 && holds(slot, c.Before) &&
                (!takenInCase(c.NewName, slot) || FoldCase(c.Name) == FoldCase(c.NewName))) {
                state = EStepState::Due;
            } else if (slot == -1 && renamed >= 0 && holds(renamed, c.Before)) {
                state = EStepState::Done;
            }
            break;
        }
        }
        // With two slots of one name there is no telling which the mod means. The message here
        // takes the place of the general conflict line below.
        if (slot == -2) {
            Report("Duplicate entry " + c.Name);
            state = EStepState::Conflict;
            shown = true;
        }
        // The file that brings the content must hold what the manifest says.
        if (state == EStepState::Due && !step.Source.empty()) {
            std::int64_t size = -1;
            const std::string digest = FileDigest(step.Source, size);
            if (digest.empty() && !PathExists(step.Source)) {
                // Without the base, what the mod replaced cannot come back.
                state = EStepState::Conflict;
            } else if (digest.empty()) {
                Report("Cannot read " + step.Source);
                state = EStepState::Conflict;
                shown = true;
            } else if (size != c.After.Size || digest != c.After.Sha256) {
                Report("Damaged mod file " + step.Source);
                state = EStepState::Conflict;
                shown = true;
            }
        }
        if (state == EStepState::Conflict) {
            conflicts = true;
            if (!shown) {
                Report("Conflict " + c.Name);
            }
        } else if (state == EStepState::Done) {
            log.AddLine("Already done " + c.Name);
        }
        states.push_back(state);
        slots.push_back(target);
    }
    // The digests are taken; the archive is let go before the rewrite works on it.
    archive.Close();
    if (conflicts && !force) {
        return false;
    }
    const bool due = std::count(states.begin(), states.end(), EStepState::Due) > 0;
    // The loop lists steps in a dry run alone; without one, this branch is reached when no step is
    // due, and there is nothing to write.
    if (DryRun || !due) {
        for (std::size_t k = 0; DryRun && k < steps.size(); ++k) {
            if (states[k] != EStepState::Due) {
                continue;
            }
            const TModChange& c = steps[k].Change;
            switch (c.Kind) {
            case EModChange::Change:
                log.AddLine("Would replace " + c.Name);
                break;
            case EModChange::Add:
                log.AddLine("Would add " + c.Name);
                break;
            case EModChange::Remove:
                log.AddLine("Would remove " + c.Name);
                break;
            case EModChange::Rename:
                log.AddLine("Would rename " + c.Name + " to " + c.NewName);
                break;
            }
        }
        return !Reported;
    }
    if (StopIfCancelled() || !PrepareRewrite()) {
        return false;
    }

    // The table of the new archive: the removed entries out, the renames and the new contents
    // in, then the new entries at their places.
    std::vector<bool> leaving(Agg.EntArray.size(), false);
    std::vector<TOCArray> putBack;
    std::vector<std::optional<std::string>> putAfter;
    std::vector<TOCArray> added;
    for (std::size_t k = 0; k < steps.size(); ++k) {
        if (states[k] != EStepState::Due) {
            continue;
        }
        const TModChange& c = steps[k].Change;
        const int slot = slots[k];
        switch (c.Kind) {
        case EModChange::Change: {
            // Name, place and time stamp are left as they are; the entry now points to the file
            // whose size and digest were checked above.
            TOCArray& entry = Agg.EntArray[static_cast<std::size_t>(slot)];
            entry.Source = EContentSource::Replacement;
            entry.ContentFile = steps[k].Source;
            entry.Record.DataSize = c.After.Size;
            break;
        }
        case EModChange::Remove:
            leaving[static_cast<std::size_t>(slot)] = true;
            log.AddLine("Removing " + c.Name);
            log.AddLine("Done");
            break;
        case EModChange::Rename: {
            log.AddLine("Renaming " + c.Name + " to " + c.NewName);
            TOCArray& entry = Agg.EntArray[static_cast<std::size_t>(slot)];
            entry.Name = c.NewName;
            // One more than the bytes of the name: "a.wav" gives 6. It must follow each change of
            // the name.
            entry.Record.NameLen = static_cast<std::int32_t>(c.NewName.size() + 1);
            log.AddLine("Done");
            break;
        }
        case EModChange::Add: {
            TOCArray entry;
            entry.Name = c.Name;
            entry.Record.NameLen = static_cast<std::int32_t>(c.Name.size() + 1);
            entry.Record.DataSize = c.After.Size;
            // The stamp comes from the manifest, not from the clock.
            entry.Record.TimeStamp = c.TimeStamp;
            entry.Source = EContentSource::Addition;
            entry.ContentFile = steps[k].Source;
            if (steps[k].PutBack) {
                putBack.push_back(std::move(entry));
                putAfter.push_back(c.Follows);
            } else {
                added.push_back(std::move(entry));
            }
            break;
        }
        }
    }
    std::vector<TOCArray> table;
    table.reserve(Agg.EntArray.size() + putBack.size() + added.size());
    for (std::size_t i = 0; i < leaving.size(); ++i) {
        if (!leaving[i]) {
            table.push_back(std::move(Agg.EntArray[i]));
        }
    }
    // An entry taken off by the mod goes back right after the one it followed; where that one
    // is gone, it is added in name order.
    for (std::size_t k = 0; k < putBack.size(); ++k) {
        // An entry with no predecessor was the first of the directory and goes back to the front.
        std::size_t place = 0;
        if (putAfter[k]) {
            const auto before = std::find_if(table.begin(), table.end(), [&](const TOCArray& e) {
                return e.Name == *putAfter[k];
            });
            if (before == table.end()) {
                added.push_back(std::move(putBack[k]));
                continue;
            }
            place = static_cast<std::size_t>(before - table.begin()) + 1;
        }
        table.insert(table.begin() + static_cast<std::ptrdiff_t>(place), std::move(putBack[k]));
    }
    // Names that compare equal keep the order they were collected in.
    std::stable_sort(added.begin(), added.end(), [](const TOCArray& a, const TOCArray& b) {
        return CompareNames(a.Name, b.Name) < 0;
    });
    // Marks where the new entries begin: of 100 entries with 2 removed, 1 put back and 3 added,
    // oldCount is 99 and the new ones stand in slots 99 to 101. Entries put back at their old
    // place count as old, so they are not merged by name.
    const int oldCount = static_cast<int>(table.size());
    for (TOCArray& entry : added) {
        table.push_back(std::move(entry));
    }
    Agg.EntArray = std::move(table);
    MergeNewEntries(oldCount);
    if (reverse) {
        // The directory as it was before the mod grew it.
        Agg.FitFullLastChunk();
    }
    // Removals and insertions have shifted the slots, while the lines still name the old table;
    // line i must name slot i again before the rewrite.
    RefillAggLines();
    if (RewriteOrTakeBack(EEntries::Changed)) {
        RefillAggLines();
        if (reverse) {
            // The table's chunk sizes as written, for the next command.
            Agg.Reload();
        }
    }
    return !Reported;
}

// Reads the whole manifest into text; false means that the problem has been reported and text is
// not to be used.
bool TEditSession::ReadManifest(const std::string& path, std::string& text) {
    TBinaryFile file;
    if (!file.OpenRead(path)) {
        Report((file.NotRegular() ? "Not a regular file " : "Cannot open ") + path);
        return false;
    }
    const std::int64_t size = file.Size();
    // The size is checked before text is resized, so an oversized file is refused without taking
    // memory for it.
    if (size < 0 || size > MaxManifestSize) {
        Report((size < 0 ? "Cannot read " : "Bad mod manifest ") + path);
        return false;
    }
    text.resize(static_cast<std::size_t>(size));
    // An empty file is no read error: its empty text is passed on, and the parser decides about
    // it.
    if (size > 0 && !file.Read(text.data(), text.size())) {
        Report("Cannot read " + path);
        return false;
    }
    return true;
}

} // namespace qv
