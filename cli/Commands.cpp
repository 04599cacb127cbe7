#include "cli/Commands.h"

#include "archive/AggArchive.h"
#include "archive/AggLines.h"
#include "archive/CommandLock.h"
#include "archive/EntryContent.h"
#include "archive/SoundFormat.h"
#include "archive/Verify.h"
#include "cli/CancelSignals.h"
#include "cli/TerminalText.h"
#include "platform/Folders.h"
#include "platform/NamePattern.h"
#include "platform/Paths.h"
#include "workflows/EditSession.h"
#include "workflows/SoundFileNames.h"
#include "workflows/WavLines.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace qvcli {

using namespace qv;

namespace {

// One archive with the lists and reporting of the command line, and the archive's lock, held
// from before the load to the command's end: shared for the commands that only read it,
// exclusive for those that rewrite it. Every command starts by making one; Locked tells
// whether it may go on (the message was shown). SIGINT and SIGTERM cancel what it does; a
// rewrite keeps the replaced archive as its backup unless the options say not to.
struct TOpenArchive {
    TOpenArchive(TReporting report, const std::string& path, ELockMode mode,
                 const TEditOptions& options = {})
        : TOpenArchive(report, options) {
        Lock.emplace(Archive, path, mode);
    }
    // Without the lock: for an archive that does not exist yet.
    TOpenArchive(TReporting report, const TEditOptions& options)
        : Archive(Lines, report.Log, report.Messages) {
        Archive.SetCancelFlag(&InstallCancelSignals());
        Archive.KeepBackup = !options.NoBackup && !options.DryRun;
    }
    bool Locked() const { return Lock && static_cast<bool>(*Lock); }
    // Locked, and the archive at path loaded: the command may go on.
    bool Load(const std::string& path) { return Locked() && Archive.OpenArchive(path); }
    TAggLineList Lines;
    TAggArchive Archive;
    std::optional<TCommandLock> Lock;
};

// A plain name as a pattern that matches only that name.
std::string AsPattern(const std::string& name) {
    std::string pattern;
    for (const char c : name) {
        if (c == '*' || c == '?' || c == '[' || c == '\\') {
            pattern += '\\';
        }
        pattern += c;
    }
    return pattern;
}

// The names that the operands pick among the lines: each name itself, or with patterns (or
// names in any case) the names of every line that one matches, in directory order. A pattern
// that matches no line stays as it is, so that it is reported as a name that is not found.
std::vector<std::string> PickedNames(const TAggLines& lines, const std::vector<std::string>& names,
                                     TNameMatch match) {
    if (!match.Patterns && !match.IgnoreCase) {
        return names;
    }
    std::vector<std::string> picked;
    std::unordered_set<std::string> taken;
    for (const std::string& given : names) {
        const std::string pattern = match.Patterns ? given : AsPattern(given);
        bool matched = false;
        for (int i = 0; i < lines.Count(); ++i) {
            const std::string name = lines.Text(i);
            if (MatchesPattern(pattern, name, match.IgnoreCase)) {
                matched = true;
                if (taken.insert(name).second) {
                    picked.push_back(name);
                }
            }
        }
        if (!matched && taken.insert(given).second) {
            picked.push_back(given);
        }
    }
    return picked;
}

} // namespace

bool SelectNamedLines(TAggLines& lines, const std::vector<std::string>& givenNames,
                      TNameMatch match, TReporting report) {
    const std::vector<std::string> names = PickedNames(lines, givenNames, match);
    if (names.empty()) {
        for (int i = 0; i < lines.Count(); ++i) {
            lines.SetSelected(i, true);
        }
        return true;
    }
    // The names asked for, by hash, and every line looked up among them once: K names among N
    // entries cost K + N, and the table is as small as the names asked for.
    std::unordered_map<std::string, bool> asked;
    for (const std::string& name : names) {
        asked.emplace(name, false);
    }
    for (int i = 0; i < lines.Count(); ++i) {
        if (const auto wanted = asked.find(lines.Text(i)); wanted != asked.end()) {
            lines.SetSelected(i, true);
            wanted->second = true;
        }
    }
    bool allFound = true;
    for (const std::string& name : names) {
        if (!asked.at(name)) {
            report.Messages.Show("Entry not found " + name);
            allFound = false;
        }
    }
    return allFound;
}

namespace {

void SelectAllWavLines(TWavLines& wavs) {
    for (int i = 0; i < wavs.Count(); ++i) {
        wavs.SetSelected(i, true);
    }
}

// The files that are to become new entries and are no WAV files get the warning line "Not a
// WAV file " + name; strict refuses them (their lines leave the selection). False when no
// selected line is left.
bool CheckNewFilesAreWav(const TAggLines& entries, TWavLines& wavs, bool strict,
                         TReporting report) {
    // The names of the files, by hash, and every entry looked up among them once: K files among
    // N entries cost K + N, and the table is as small as the files given.
    std::unordered_map<std::string, bool> isEntry;
    for (int i = 0; i < wavs.Count(); ++i) {
        if (wavs.Selected(i)) {
            isEntry.emplace(wavs.Text(i), false);
        }
    }
    for (int i = 0; i < entries.Count() && !isEntry.empty(); ++i) {
        if (const auto found = isEntry.find(entries.Text(i)); found != isEntry.end()) {
            found->second = true;
        }
    }
    std::vector<int> others;
    for (int i = 0; i < wavs.Count(); ++i) {
        const std::string path = wavs.FilePath(i);
        // Sound files of other kinds (FLAC, Ogg ...) are the engine's to refuse or convert.
        if (wavs.Selected(i) && !isEntry.at(wavs.Text(i)) && !IsSoundFileName(wavs.Text(i)) &&
            FileExists(path) && !ReadFileFormat(path).IsWav) {
            report.Log.AddLine("Not a WAV file " + wavs.Text(i));
            others.push_back(i);
        }
    }
    if (!strict) {
        return true;
    }
    for (const int i : others) {
        report.Messages.Show("Not a WAV file, not added " + wavs.Text(i));
        wavs.SetSelected(i, false);
    }
    return wavs.SelectedCount() > 0 || wavs.Count() == 0;
}

} // namespace

bool ListEntries(const std::string& archive, const std::vector<std::string>& names, bool nulls,
                 TReporting report, TNameMatch match) {
    TOpenArchive open(report, archive, ELockMode::Shared);
    if (!open.Load(archive)) {
        return false;
    }
    const bool allFound = SelectNamedLines(open.Lines, names, match, report);
    // A terminal gets control bytes shown, not obeyed; scripts get the names as stored.
    const bool terminal = !nulls && IsTerminal(stdout);
    for (int i = 0; i < open.Lines.Count(); ++i) {
        if (!open.Lines.Selected(i)) {
            continue;
        }
        const std::string name =
            terminal ? ShownOnTerminal(open.Lines.Text(i)) : open.Lines.Text(i);
        std::fwrite(name.data(), 1, name.size(), stdout);
        std::fputc(nulls ? '\0' : '\n', stdout);
    }
    if (std::fflush(stdout) != 0) {
        report.Messages.Show("Cannot write standard output");
        return false;
    }
    return allFound;
}

bool ExtractEntries(const std::string& archive, const std::optional<std::string>& folder,
                    const std::vector<std::string>& givenNames, TReporting report,
                    TNameMatch match) {
    TOpenArchive open(report, archive, ELockMode::Shared);
    TAggArchive& agg = open.Archive;
    if (!open.Load(archive)) {
        return false;
    }
    const std::string target = folder.value_or(FolderOf(agg.AggFileName));
    if (!FolderExists(target)) {
        // What opening it as a folder would be refused with.
        report.Messages.ShowFailure("Cannot open ", target, target,
                                    PathExists(target) ? ENOTDIR : ENOENT);
        return false;
    }
    const bool allFound = SelectNamedLines(open.Lines, givenNames, match, report);
    const bool whole = agg.OpenAndExtractSelected(FolderPrefix(target));
    return whole && allFound;
}

bool ExtractToStandardOutput(const std::string& archive, const std::string& name, TReporting report,
                             TNameMatch match) {
    if (IsTerminal(stdout)) {
        report.Messages.Show("Standard output is a terminal, not written " + name);
        return false;
    }
    TOpenArchive open(report, archive, ELockMode::Shared);
    TAggArchive& agg = open.Archive;
    if (!open.Load(archive)) {
        return false;
    }
    const std::vector<std::string> names = PickedNames(open.Lines, {name}, match);
    std::vector<const TOCArray*> slots;
    for (const TOCArray& slot : agg.EntArray) {
        if (std::find(names.begin(), names.end(), slot.Name) != names.end()) {
            slots.push_back(&slot);
        }
    }
    if (slots.empty()) {
        report.Messages.Show("Entry not found " + name);
        return false;
    }
    if (slots.size() > 1) {
        report.Messages.Show("More than one entry " + name);
        return false;
    }
    TBinaryFile file;
    TEntryContent content;
    if (!file.OpenRead(agg.AggFileName)) {
        report.Messages.Show("Cannot open " + agg.AggFileName);
        return false;
    }
    if (!content.Open(file, *slots.front())) {
        report.Messages.Show("Damaged entry " + slots.front()->Name);
        return false;
    }
    std::vector<std::uint8_t> block(64 * 1024);
    for (std::uint32_t at = 0; at < content.Size();) {
        const std::size_t count = std::min<std::size_t>(block.size(), content.Size() - at);
        if (!content.Read(at, block.data(), count)) {
            report.Messages.Show("Cannot read " + agg.AggFileName);
            return false;
        }
        if (std::fwrite(block.data(), 1, count, stdout) != count) {
            report.Messages.Show("Cannot write standard output");
            return false;
        }
        at += static_cast<std::uint32_t>(count);
    }
    if (std::fflush(stdout) != 0) {
        report.Messages.Show("Cannot write standard output");
        return false;
    }
    return true;
}

bool VerifyArchive(const std::string& archive, TReporting report) {
    return VerifyArchiveFile(archive, report.Log, report.Messages);
}

namespace {

// Runs an edit command of a session on open's archive, whose work folder goes in folder, with
// the WAV files given as its WAV list, all selected; with newFilesStrict, the files that are to
// become new entries are checked to be WAV files first.
bool RunSession(TOpenArchive& open, const std::string& folder,
                const std::vector<std::string>& wavFiles, TReporting report,
                const TEditOptions& options, const std::function<bool(TEditSession&)>& command,
                IFormatQuestion* formatQuestion, std::optional<bool> newFilesStrict) {
    TWavLineList wavs;
    TEditSession session(open.Archive, wavs);
    session.DirPart = folder;
    session.Road = options.Road;
    session.AddWavFiles(wavFiles);
    if (formatQuestion != nullptr) {
        session.FormatQuestion = formatQuestion;
    }
    session.DryRun = options.DryRun;
    session.Loudness = options.Loudness;
    SelectAllWavLines(wavs);
    if (newFilesStrict && !CheckNewFilesAreWav(open.Lines, wavs, *newFilesStrict, report)) {
        return false;
    }
    return command(session);
}

// The same on the archive at path, locked (exclusive) and loaded first.
bool RunEdit(const std::string& archive, const std::vector<std::string>& wavFiles,
             TReporting report, const TEditOptions& options,
             const std::function<bool(TEditSession&)>& command,
             IFormatQuestion* formatQuestion = nullptr, std::optional<bool> newFilesStrict = {}) {
    TOpenArchive open(report, archive, ELockMode::Exclusive, options);
    if (!open.Load(archive)) {
        return false;
    }
    return RunSession(open, FolderOf(open.Archive.AggFileName), wavFiles, report, options, command,
                      formatQuestion, newFilesStrict);
}

// The answer to files whose sound format differs from their entries': converted with
// --convert, refused with --strict, else replaced with the warning lines.
class TFormatAnswer {
public:
    TFormatAnswer(bool convert, bool strict)
        : Chosen(convert  ? static_cast<IFormatQuestion*>(&Converting)
                 : strict ? static_cast<IFormatQuestion*>(&Refuse)
                          : &WarnOnly) {}
    TFormatAnswer(const TFormatAnswer&) = delete;
    TFormatAnswer& operator=(const TFormatAnswer&) = delete;
    IFormatQuestion* Question() const { return Chosen; }

private:
    TReplaceDespiteFormat WarnOnly;
    TRefuseOtherFormats Refuse;
    TConvertOtherFormats Converting;
    IFormatQuestion* Chosen;
};

// The format that new entries' files are converted to, from --format (checked here) or
// --format-like (looked up by the session); false (shown) when --format names none.
bool ParseAddFormat(const std::optional<std::string>& format, TReporting report,
                    std::optional<TTargetFormat>& target) {
    if (format) {
        target = ParseTargetFormat(*format);
        if (!target) {
            report.Messages.Show("Unknown sound format " + *format);
            return false;
        }
    }
    return true;
}

// Runs command (the session's add or update), which makes new entries of the files: converted
// to --format or to the format of the entry --format-like names, or else checked to be WAV
// files. formatQuestion answers for the files that replace entries.
bool RunAddingEdit(const std::string& archive, const std::vector<std::string>& wavFiles,
                   bool strict, TReporting report, const TEditOptions& options,
                   const std::optional<std::string>& format,
                   const std::optional<std::string>& formatLike, bool (TEditSession::*command)(),
                   IFormatQuestion* formatQuestion = nullptr) {
    std::optional<TTargetFormat> target;
    if (!ParseAddFormat(format, report, target)) {
        return false;
    }
    // New entries' files that are converted need not be WAV files.
    const bool converting = format || formatLike;
    return RunEdit(
        archive, wavFiles, report, options,
        [&](TEditSession& session) {
            session.AddFormat = target;
            session.AddFormatLike = formatLike.value_or("");
            return (session.*command)();
        },
        formatQuestion, converting ? std::nullopt : std::optional<bool>(strict));
}

} // namespace

bool RepackArchive(const std::string& archive, TReporting report, const TEditOptions& options) {
    return RunEdit(archive, {}, report, options,
                   [](TEditSession& session) { return session.RepackArchive(); });
}

bool ReplaceEntries(const std::string& archive, const std::vector<std::string>& wavFiles,
                    bool strict, TReporting report, const TEditOptions& options, bool convert) {
    const TFormatAnswer answer(convert, strict);
    return RunEdit(
        archive, wavFiles, report, options, [](TEditSession& session) { return session.Replace(); },
        answer.Question());
}

bool AddEntries(const std::string& archive, const std::vector<std::string>& wavFiles, bool strict,
                TReporting report, const TEditOptions& options,
                const std::optional<std::string>& format,
                const std::optional<std::string>& formatLike) {
    return RunAddingEdit(archive, wavFiles, strict, report, options, format, formatLike,
                         &TEditSession::Add);
}

bool UpdateEntries(const std::string& archive, const std::vector<std::string>& wavFiles,
                   bool strict, TReporting report, const TEditOptions& options, bool convert,
                   const std::optional<std::string>& format,
                   const std::optional<std::string>& formatLike) {
    const TFormatAnswer answer(convert, strict);
    return RunAddingEdit(archive, wavFiles, strict, report, options, format, formatLike,
                         &TEditSession::Update, answer.Question());
}

namespace {

// The entry that --index names, from its number (from 1) and the one name it must bear; empty
// (shown) when the number is none.
std::optional<TEntryPlace> PlaceOf(const std::string& index, const std::vector<std::string>& names,
                                   TReporting report) {
    int number = 0;
    const char* end = index.data() + index.size();
    const auto [stop, error] = std::from_chars(index.data(), end, number);
    if (error != std::errc() || stop != end || number < 1) {
        report.Messages.Show("Not an entry number " + index);
        return std::nullopt;
    }
    if (names.size() != 1) {
        report.Messages.Show("One name goes with --index " + index);
        return std::nullopt;
    }
    return TEntryPlace{number - 1, names.front()};
}

} // namespace

bool RemoveEntries(const std::string& archive, const std::vector<std::string>& names,
                   const std::optional<std::string>& index, TReporting report,
                   const TEditOptions& options, TNameMatch match) {
    if (!index) {
        return RunEdit(archive, {}, report, options, [&](TEditSession& session) {
            return session.RemoveEntries(PickedNames(session.Archive().AggLines(), names, match));
        });
    }
    const std::optional<TEntryPlace> place = PlaceOf(*index, names, report);
    return place && RunEdit(archive, {}, report, options, [&](TEditSession& session) {
               return session.RemoveEntriesAt({*place});
           });
}

bool RenameEntry(const std::string& archive, const std::string& oldName, const std::string& newName,
                 const std::optional<std::string>& index, TReporting report,
                 const TEditOptions& options) {
    if (!index) {
        return RunEdit(archive, {}, report, options, [&](TEditSession& session) {
            return session.RenameEntry(oldName, newName);
        });
    }
    const std::optional<TEntryPlace> place = PlaceOf(*index, {oldName}, report);
    return place && RunEdit(archive, {}, report, options, [&](TEditSession& session) {
               return session.RenameEntryAt(*place, newName);
           });
}

bool CreateArchive(const std::string& archive, const std::optional<std::string>& like, bool force,
                   bool strict, const std::vector<std::string>& wavFiles, TReporting report,
                   const TEditOptions& options) {
    std::optional<TOpenArchive> model;
    if (like) {
        model.emplace(report, *like, ELockMode::Shared);
        if (!model->Locked() || !model->Archive.OpenArchive(*like)) {
            return false;
        }
        // Its layout is read; the lock goes, for OTHER may be the archive that is replaced.
        model->Lock.reset();
    }
    // The session locks a file that stands at the path before it replaces it; nothing is loaded,
    // so that no entry name is known.
    TOpenArchive open(report, options);
    return RunSession(
        open, FolderOf(archive), wavFiles, report, options,
        [&](TEditSession& session) {
            return session.CreateArchive(archive, model ? &model->Archive : nullptr, force);
        },
        nullptr, strict);
}

bool UndoChange(const std::string& archive, TReporting report) {
    TOpenArchive open(report, {});
    TWavLineList wavs;
    TEditSession session(open.Archive, wavs);
    // The archive need not load: undoing a change that broke it is what the backup is for.
    open.Archive.AggFileName = archive;
    return session.UndoLastChange();
}

} // namespace qvcli
