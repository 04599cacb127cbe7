// The edit commands on the open archive: replace, add, repack, remove, rename, create and undo.
// Each rewrite goes through the work folder (the window's road) or straight from the old
// archive and the WAV files (qvagg's); both write the same archive. They work on the open
// archive and the WAV list, and report through the archive's event log and message box.
#pragma once

#include "archive/AggArchive.h"
#include "archive/CommandLock.h"
#include "archive/SoundConversion.h"
#include "workflows/FormatCheck.h"
#include "workflows/LoudnessOptions.h"
#include "workflows/NameIndex.h"
#include "workflows/WavLines.h"

#include <cstdint>
#include <ctime>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// An entry named by its place in directory order (slot, from 0) and the name it must hold
// there: an archive may hold one name twice. Slot -1: the first entry of the name.
struct TEntryPlace {
    int Slot = -1;
    std::string Name;
};

class TEditSession {
public:
    TEditSession(TAggArchive& archive, TWavLines& wavLines);

    // Adds the files' names to the WAV list, each with its own folder. Sets WavDir to the
    // folder of the first file; where the work folder goes (DirPart) is the front end's choice.
    void AddWavFiles(const std::vector<std::string>& paths);

    // The replace command: every selected WAV file replaces the entry of the same name.
    // True when everything asked was done.
    bool Replace();
    // The add command: every selected WAV file not yet in the archive becomes a new entry,
    // merged into name order. True when everything asked was done.
    bool Add();
    // Replace and add in one rewrite: every selected WAV file replaces the entry of its name
    // (with the replace's format check) or, when there is none, becomes a new entry as by the
    // add. True when everything asked was done.
    bool Update();
    // Writes the archive anew from its own entries through the work folder: every entry
    // extracted there, then the rebuild. True when it was done.
    bool RepackArchive();
    // The remove command: every entry of the given names leaves the archive; the others keep
    // their order, data and time stamps. True when everything asked was done.
    bool RemoveEntries(const std::vector<std::string>& names);
    // The entries at the given places leave the archive (each place must hold its name).
    bool RemoveEntriesAt(const std::vector<TEntryPlace>& places);
    // The rename command: the entry oldName takes newName, keeping its place, data and time
    // stamp. newName follows the add's rules and may not equal another entry's name, case
    // ignored. An archive that holds oldName twice is refused ("Duplicate entry "): the
    // entry is then named by its place (RenameEntryAt). True when it was done.
    bool RenameEntry(const std::string& oldName, const std::string& newName);
    // The same for the entry at place, which must hold place.Name.
    bool RenameEntryAt(const TEntryPlace& place, const std::string& newName);
    // Writes a new archive at path holding the selected WAV files, added in name order as by
    // the add (or no entries), and leaves it open. With like, the header words and directory
    // chunks' capacities come from that archive. A file at path is replaced only with force.
    bool CreateArchive(const std::string& path, const TAggArchive* like, bool force);
    // Carries out the manifest of the mod folder dir (dir/mod.txt) in one rewrite straight from
    // the archive: changed entries replaced, added ones added in name order, removed ones
    // removed, renames done; reverse takes the mod off (the base from dir/base/). An entry that
    // holds neither the mod's base nor its new bytes is a conflict ("Conflict " + name): nothing
    // is written, unless force, which carries out the rest. An entry already as wanted counts as
    // done. A folder without mod.txt gives its sound files to Update. True when all was done.
    bool ApplyMod(const std::string& dir, bool reverse, bool force);
    // Puts the backup that the last change kept in place of the archive, keeping the undone
    // version as the backup, and loads the archive anew. True when it was done.
    bool UndoLastChange();

    void SelectAllAggLines();
    // Makes sure that DirPart/QVtmp exists, private to this user, and opens it as the
    // archive's WorkFolder (locked), and sets the archive's TmpDir. What a run that was killed
    // left in a folder of the program's own is removed.
    bool PrepareWorkFolder();
    // Removes the work folder that a killed run of this program left, with what it holds, when
    // it bears the program's mark and no other command works in it.
    void RemoveLeftWorkFolder();
    // The first AGG-list line equal to name, byte for byte; -1 when there is none.
    int FindAggLine(const std::string& name) const;
    // Copies the WAV file of the line over its entry's work file. False when it was not done.
    bool ReplaceEntry(int line);
    // Copies the WAV file of the line into the work folder as a new entry at slot EntCount.
    bool AddEntry(int line);
    // Moves slots oldCount to EntCount - 1 into name order among the slots before them.
    void MergeNewEntries(int oldCount);

    // Every selected WAV file of the archive's names whose sound format differs from its
    // entry's, or that is no WAV, in WAV-list order.
    std::vector<TFormatChange> FormatChanges();
    // Logs a warning line for each such file and asks FormatQuestion once whether they go on,
    // are refused (reported each) or converted (ConvertTo). The flags of the refused lines.
    std::vector<bool> CheckFormats();
    // Where replacements take their entries' loudness: every selected file of an entry of a
    // format the converter writes that refused does not mark is converted, of a format that
    // differs or not.
    void ConvertAllForLoudness(const std::vector<bool>& refused);

    TAggArchive& Archive() { return Agg; }

    // Replace, add, remove, rename and create only log what they would do ("Would replace "
    // and so on) and report what they would refuse; nothing on disk changes.
    bool DryRun = false;

    std::string WavDir;  // folder of the WAV files opened last, with a trailing separator
    std::string DirPart; // folder of the path opened last; the work folder is made in it
    // How replace, add, repack, remove, rename and create write the archive (archive/Road.h).
    ERoad Road = ERoad::WorkFolder;
    // The clock that stamps added entries; tests may set it.
    std::function<std::time_t()> Clock = [] { return std::time(nullptr); };
    // Asked by replace when files of another format would replace their entries; the default
    // goes on with the warnings.
    IFormatQuestion* FormatQuestion = &DefaultFormatAnswer;
    // The format that add converts every new file to (qvagg add --format); without it WAV files
    // are added as they are, and other sound files refused.
    std::optional<TTargetFormat> AddFormat;
    // Or the format of this entry's content (qvagg add --format-like NAME), read when the
    // command starts.
    std::string AddFormatLike;
    // The loudness of converted replacements and new entries.
    TLoudnessOptions Loudness;

    // The entry name of a WAV-list line: its text, or, where sound files are converted, the
    // WAV name of a FLAC, Ogg, Opus or MP3 file.
    std::string EntryNameOf(int line) const;

private:
    // What became of a WAV file taken as an entry's new content: taken, left out (reported;
    // the command goes on), or a copy into the work folder that broke off (the command stops).
    enum class ETakeResult { Done, Skipped, Broken };

    // One command from start to end: starts it (no flag of the command before stays) and ends
    // it however it ends, letting go of the archive's lock and of the work folder. One that an
    // exception ends takes its work files back with the folder, as a cancelled one does.
    class TCommandScope {
    public:
        explicit TCommandScope(TEditSession& session)
            : Session(session), Exceptions(std::uncaught_exceptions()) {
            Session.StartCommand();
        }
        TCommandScope(const TCommandScope&) = delete;
        TCommandScope& operator=(const TCommandScope&) = delete;
        ~TCommandScope() {
            if (std::uncaught_exceptions() > Exceptions) {
                Session.DropWorkFiles();
            }
            Session.EndCommand();
        }

    private:
        TEditSession& Session;
        int Exceptions;
    };
    void EndCommand();
    void DropWorkFiles() noexcept;

    // Shows a message; the command then returns false.
    void Report(const std::string& text);
    // The same for a failure of the system (IMessageBox::ShowFailure).
    void ReportFailure(const char* fixed, const std::string& name, const std::string& path,
                       int error);
    bool CheckReady(const char* noArchiveMessage, const char* noWavMessage, bool entriesNeeded);
    bool CheckWavFiles();
    // The check that an archive is loaded, with the replace command's message.
    bool CheckLoaded();
    // The size the archive would have after the command, counted from the table and the sizes
    // of the selected WAV files before anything is written: "Archive too large " + path when it
    // cannot be. adding: new names become entries; replacing: known names get new content.
    bool CheckArchiveSize(bool adding, bool replacing);
    // The first name that two selected WAV lines share; empty when there is none.
    std::string DoubleWavName() const;
    // The checks of a command that replaces entries, its lines indexed: no two selected files of
    // one name, the format check (the flags of the refused lines in refused), not every file
    // refused, the size (adding: new names become entries too); then, but for a dry run, the
    // first steps of the rewrite. False when the command ends there.
    // skipped: lines already refused (reported), which count as refused.
    bool CheckReplacements(bool adding, std::vector<bool>& refused,
                           const std::vector<bool>& skipped = {});
    // Before any work: shows name + report for each selected WAV file whose entry name is an
    // AGG-list line (present) or is none (!present). The flags of those lines.
    std::vector<bool> ReportSelectedNames(bool present, const char* report);
    // True when flags mark every selected WAV line.
    bool EverySelected(const std::vector<bool>& flags) const;
    // A command that refused every file before its work: what a killed run left of the work
    // folder goes all the same, as the rewrite would have taken it.
    void LeaveUnwritten();
    // A copy into the work folder broke off after the table was changed: the work files go,
    // and the table is loaded anew from the archive, which is as it was.
    void AbandonCommand();
    // The checks of every command that rewrites the archive: unchanged on disk, every entry
    // whole, each entry with a work file of its own.
    bool CheckRewritable();
    // Takes the exclusive lock on path for the rest of the command; false (reported) when
    // another command holds it.
    bool LockForCommand(const std::string& path);
    void StartCommand();
    // Drops what the command kept of the lists, which may change once it is over.
    void ForgetNames();
    // Shows place.Name + " is not entry " + its number (from 1) when the slot does not hold it.
    bool CheckPlace(const TEntryPlace& place);
    // The remove command for the entries that choose marks; asked: any entry was named.
    bool RemoveEntriesWhere(bool asked, const std::function<void(std::vector<bool>&)>& choose);
    // Indexes the AGG-list lines for the command's FindAggLine calls, which look up the names
    // of the selected WAV files: only the lines of those names are kept.
    void IndexAggLines();
    // The entry names of the selected WAV files (EntryNameOf), once per command.
    void IndexWavNames();
    // The slot of the one entry of name; -1 when there is none ("... is not found in agg file")
    // or more than one ("Duplicate entry ").
    int SoleEntryOf(const std::string& name);
    // Shows name + " is already in agg file" when an entry other than slot bears name, case
    // ignored (slot itself: only the very name).
    bool CheckNameFree(const std::string& name, int slot);
    // The first entry whose work file another entry would share; empty when there is none.
    std::string SharedWorkFileEntry();

    // True when the name, as a rule the entry name of a selected WAV file, would land on the
    // work file of an entry in the table.
    bool SharesWorkFile(const std::string& name);
    bool WorkFolderTellsCase();
    std::string WorkFolderPath() const;
    bool ExtractAllToWorkFolder();
    // Every AGG-list line selected, the work folder made and every entry extracted into it:
    // the first steps of each command that rewrites the archive.
    bool FillWorkFolder();
    // Copies the line's WAV file over TmpDir + its name, logging verb + name and "Done".
    ETakeResult CopyIntoWorkFile(int line, const std::string& verb, std::uint32_t& size);
    // The rules of a name that an entry is to take: length, a plain file name; reports the
    // first one broken.
    bool CheckNewName(const std::string& name);
    // Stops the command when a cancel was asked: the work files go, the table is read anew.
    bool StopIfCancelled();
    // After a command that stopped before the rebuild: the work files go and the table and the
    // AGG list match the archive on disk again.
    void TakeBack();
    // The line's WAV file as new content for an entry: copied into the work folder, or on the
    // direct road only checked and measured, to be read when the archive is written.
    ETakeResult TakeContent(int line, const std::string& verb, std::uint32_t& size);
    // The same for content converted to target: the converted bytes go into the work file, or
    // on the direct road into converted, to be written when the archive is.
    ETakeResult TakeConvertedContent(int line, const std::string& verb, const TTargetFormat& target,
                                     std::uint32_t& size,
                                     std::shared_ptr<const std::vector<std::uint8_t>>& converted,
                                     const std::optional<TLoudnessGoal>& goal = std::nullopt);
    // The loudness goal of the line's file as the content of entry (source: an addition or a
    // replacement); nullopt for none. A replaced entry that is silent or does not decode gets
    // a log line and none.
    std::optional<TLoudnessGoal> LoudnessGoalFor(EContentSource source, const TOCArray& entry);
    // Creates the work file of name anew, opened for writing as out, never through a link.
    bool CreateWorkFile(const std::string& name, TBinaryFile& out);
    ETakeResult WriteWorkFile(const std::string& name, const std::vector<std::uint8_t>& bytes,
                              const std::string& verb);
    // Sets NewEntryFormat from AddFormat or AddFormatLike; false (reported) when the entry
    // named by AddFormatLike has none the converter writes.
    bool ResolveAddFormat();
    ETakeResult MeasureContentFile(int line, std::uint32_t& size);
    // Opens a WAV file for reading and tells its size; empty, or the message when it cannot
    // serve as an entry's content.
    static std::string OpenContentFile(TBinaryFile& in, const std::string& source,
                                       std::int64_t& length);
    // The first steps of each command that rewrites the archive: every AGG-list line selected
    // and, on the work-folder road, every entry extracted into the work folder.
    bool PrepareRewrite();
    // The last step: rewrites the archive on the session's road; when that fails the archive
    // on disk is as it was and the table is taken back to match it.
    bool RewriteOrTakeBack(EEntries entries);
    // The line's WAV file as the content of entry, converted to target when there is one, with the
    // log lines of source (an addition: "Adding ", "Would add "; a replacement: "Replacing ",
    // "Would replace "): its size in the entry's record and, on the direct road, where the
    // rewrite reads it. False (reported) when it was not taken.
    bool TakeNewContent(int line, const std::optional<TTargetFormat>& target, EContentSource source,
                        TOCArray& entry);
    // Takes one WAV line unless a cancel was asked. False when the command ends there: cancelled
    // or a copy broken off (both reported, the table read anew).
    bool TakeWavLine(int line, const std::function<void(int)>& take);
    // Takes each selected WAV line that refused (when given) does not mark, in WAV-list order.
    // False when the command ends there: cancelled or a copy broken off (both reported, the
    // table read anew), or a dry run, which has then logged all it would do.
    bool TakeSelectedWavs(const std::vector<bool>& refused, const std::function<void(int)>& take);
    // Adds the selected WAV files (but those refused marks) to the table and the work folder,
    // merges and rebuilds.
    bool AddSelectedWavs(const std::vector<bool>& refused = {});
    // The text of a mod's manifest, read whole (it is small); false when it was not (shown).
    bool ReadManifest(const std::string& path, std::string& text);
    // Line i of the AGG list names slot i again, every line selected.
    void RefillAggLines();

    TReplaceDespiteFormat DefaultFormatAnswer;
    TAggArchive& Agg;
    TWavLines& Wavs;
    bool Reported = false;
    bool Creating = false; // the command writes a new archive that is not yet on disk
    // A copy into the work folder broke off: the work files can no longer be trusted.
    bool Broken = false;
    std::optional<bool> CaseTold;            // the work folder's probe, once per command
    std::optional<TCommandLock> CommandLock; // held from the first check to the command's end
    // While a command runs, by hash: the names of the selected WAV files, and the AGG-list lines
    // and the table's entries that bear one of them (or, in the table, one that a file system
    // that ignores case takes for one of them). A list of 100,000 entries is passed once, and
    // only the few names a command looks up are kept.
    TNameIndex WavNames{/*folded=*/true};
    TNameIndex LineNames;
    TNameIndex TableNames{/*folded=*/true};
    // While a command runs: sound files go by the WAV names of their entries.
    bool SoundNamesAsWav = false;
    // While a replace runs: the format each WAV-list line's file is converted to, if any.
    std::vector<std::optional<TTargetFormat>> ConvertTo;
    // While a replace runs: its converted replacements take their entries' loudness.
    bool MatchingLoudness = false;
    // While an add or update runs: the format its new entries' files are converted to, if any.
    std::optional<TTargetFormat> NewEntryFormat;
};

} // namespace qv
