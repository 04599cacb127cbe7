#include "cli/Commands.h"

#include "archive/AggArchive.h"
#include "archive/AggLines.h"
#include "archive/CommandLock.h"
#include "archive/Verify.h"
#include "cli/CancelSignals.h"
#include "cli/TerminalText.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "workflows/EditSession.h"
#include "workflows/WavLines.h"

#include <charconv>
#include <cstdio>
#include <functional>
#include <optional>
#include <unordered_map>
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

void SelectAllWavLines(TWavLines& wavs) {
    for (int i = 0; i < wavs.Count(); ++i) {
        wavs.SetSelected(i, true);
    }
}

} // namespace

bool ListEntries(const std::string& archive, bool nulls, TReporting report) {
    TOpenArchive open(report, archive, ELockMode::Shared);
    if (!open.Load(archive)) {
        return false;
    }
    // A terminal gets control bytes shown, not obeyed; scripts get the names as stored.
    const bool terminal = !nulls && IsTerminal(stdout);
    for (int i = 0; i < open.Lines.Count(); ++i) {
        const std::string name =
            terminal ? ShownOnTerminal(open.Lines.Text(i)) : open.Lines.Text(i);
        std::fwrite(name.data(), 1, name.size(), stdout);
        std::fputc(nulls ? '\0' : '\n', stdout);
    }
    if (std::fflush(stdout) != 0) {
        report.Messages.Show("Cannot write standard output");
        return false;
    }
    return true;
}

bool ExtractEntries(const std::string& archive, const std::optional<std::string>& folder,
                    const std::vector<std::string>& names, TReporting report) {
    TOpenArchive open(report, archive, ELockMode::Shared);
    TAggArchive& agg = open.Archive;
    if (!open.Load(archive)) {
        return false;
    }
    const std::string target = folder.value_or(FolderOf(agg.AggFileName));
    if (!FolderExists(target)) {
        report.Messages.Show("Cannot open " + target);
        return false;
    }
    bool allFound = true;
    if (names.empty()) {
        for (int i = 0; i < open.Lines.Count(); ++i) {
            open.Lines.SetSelected(i, true);
        }
    }
    // Every line of a name, by hash: K names among N entries cost K + N.
    std::unordered_map<std::string, std::vector<int>> linesOf;
    if (!names.empty()) {
        for (int i = 0; i < open.Lines.Count(); ++i) {
            linesOf[open.Lines.Text(i)].push_back(i);
        }
    }
    for (const std::string& name : names) {
        const auto lines = linesOf.find(name);
        const bool found = lines != linesOf.end();
        if (found) {
            for (const int i : lines->second) {
                open.Lines.SetSelected(i, true);
            }
        }
        if (!found) {
            report.Messages.Show("Entry not found " + name);
            allFound = false;
        }
    }
    const bool whole = agg.ExtractTo(FolderPrefix(target));
    return whole && allFound;
}

bool RepackArchive(const std::string& archive, TReporting report, const TEditOptions& options) {
    TOpenArchive open(report, archive, ELockMode::Exclusive, options);
    if (!open.Load(archive)) {
        return false;
    }
    TWavLineList wavs;
    TEditSession session(open.Archive, wavs);
    session.DirPart = FolderOf(open.Archive.AggFileName);
    session.Road = options.Road;
    return session.RepackArchive();
}

bool VerifyArchive(const std::string& archive, TReporting report) {
    return VerifyArchiveFile(archive, report.Log, report.Messages);
}

namespace {

// Runs an edit command of the session with the WAV files given as its WAV list, all selected.
bool RunEdit(const std::string& archive, const std::vector<std::string>& wavFiles,
             TReporting report, const TEditOptions& options,
             const std::function<bool(TEditSession&)>& command,
             IFormatQuestion* formatQuestion = nullptr) {
    TOpenArchive open(report, archive, ELockMode::Exclusive, options);
    if (!open.Load(archive)) {
        return false;
    }
    TWavLineList wavs;
    TEditSession session(open.Archive, wavs);
    session.DirPart = FolderOf(open.Archive.AggFileName);
    session.Road = options.Road;
    session.AddWavFiles(wavFiles);
    if (formatQuestion != nullptr) {
        session.FormatQuestion = formatQuestion;
    }
    session.DryRun = options.DryRun;
    SelectAllWavLines(wavs);
    return command(session);
}

} // namespace

bool ReplaceEntries(const std::string& archive, const std::vector<std::string>& wavFiles,
                    bool strict, TReporting report, const TEditOptions& options, bool convert) {
    TReplaceDespiteFormat warnOnly;
    TRefuseOtherFormats refuse;
    TConvertOtherFormats converting;
    IFormatQuestion* question = convert  ? static_cast<IFormatQuestion*>(&converting)
                                : strict ? static_cast<IFormatQuestion*>(&refuse)
                                         : &warnOnly;
    return RunEdit(
        archive, wavFiles, report, options, [](TEditSession& session) { return session.Replace(); },
        question);
}

bool AddEntries(const std::string& archive, const std::vector<std::string>& wavFiles,
                TReporting report, const TEditOptions& options,
                const std::optional<std::string>& format,
                const std::optional<std::string>& formatLike) {
    std::optional<TTargetFormat> target;
    if (format) {
        target = ParseTargetFormat(*format);
        if (!target) {
            report.Messages.Show("Unknown sound format " + *format);
            return false;
        }
    }
    return RunEdit(archive, wavFiles, report, options, [&](TEditSession& session) {
        session.AddFormat = target;
        session.AddFormatLike = formatLike.value_or("");
        return session.Add();
    });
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
                   const TEditOptions& options) {
    if (!index) {
        return RunEdit(archive, {}, report, options,
                       [&](TEditSession& session) { return session.RemoveEntries(names); });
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
                   const std::vector<std::string>& wavFiles, TReporting report,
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
    // The session locks a file that stands at the path before it replaces it.
    TOpenArchive open(report, options);
    TWavLineList wavs;
    TEditSession session(open.Archive, wavs);
    session.AddWavFiles(wavFiles);
    session.DirPart = FolderOf(archive);
    session.Road = options.Road;
    session.DryRun = options.DryRun;
    SelectAllWavLines(wavs);
    return session.CreateArchive(archive, model ? &model->Archive : nullptr, force);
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
