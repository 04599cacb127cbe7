#include "cli/Commands.h"

#include "archive/AggArchive.h"
#include "archive/AggLines.h"
#include "archive/Verify.h"
#include "cli/CancelSignals.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "workflows/EditSession.h"
#include "workflows/WavLines.h"

#include <cstdio>
#include <functional>

namespace qvcli {

using namespace qv;

namespace {

// One archive with the lists and reporting of the command line; SIGINT and SIGTERM cancel
// what it does.
struct TOpenArchive {
    explicit TOpenArchive(TReporting report, const TEditOptions& options = {})
        : Archive(Lines, report.Log, report.Messages) {
        Archive.SetCancelFlag(&InstallCancelSignals());
        Archive.KeepBackup = !options.NoBackup && !options.DryRun;
    }
    TAggLineList Lines;
    TAggArchive Archive;
};

void SelectAllWavLines(TWavLines& wavs) {
    for (int i = 0; i < wavs.Count(); ++i) {
        wavs.SetSelected(i, true);
    }
}

} // namespace

bool ListEntries(const std::string& archive, TReporting report) {
    TOpenArchive open(report);
    if (!open.Archive.OpenArchive(archive)) {
        return false;
    }
    for (int i = 0; i < open.Lines.Count(); ++i) {
        const std::string name = open.Lines.Text(i);
        std::fwrite(name.data(), 1, name.size(), stdout);
        std::fputc('\n', stdout);
    }
    if (std::fflush(stdout) != 0) {
        report.Messages.Show("Cannot write standard output");
        return false;
    }
    return true;
}

bool ExtractEntries(const std::string& archive, const std::optional<std::string>& folder,
                    const std::vector<std::string>& names, TReporting report) {
    TOpenArchive open(report);
    TAggArchive& agg = open.Archive;
    if (!agg.OpenArchive(archive)) {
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
    for (const std::string& name : names) {
        bool found = false;
        for (int i = 0; i < open.Lines.Count(); ++i) {
            if (open.Lines.Text(i) == name) {
                open.Lines.SetSelected(i, true);
                found = true;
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
    TOpenArchive open(report, options);
    if (!open.Archive.OpenArchive(archive)) {
        return false;
    }
    TWavLineList wavs;
    TEditSession session(open.Archive, wavs);
    session.DirPart = FolderOf(open.Archive.AggFileName);
    return session.RepackArchive();
}

bool VerifyArchive(const std::string& archive, TReporting report) {
    return VerifyArchiveFile(archive, report.Log, report.Messages);
}

namespace {

// Runs an edit command of the session with the WAV files given as its WAV list, all selected.
bool RunEdit(const std::string& archive, const std::vector<std::string>& wavFiles,
             TReporting report, const TEditOptions& options,
             const std::function<bool(TEditSession&)>& command) {
    TOpenArchive open(report, options);
    if (!open.Archive.OpenArchive(archive)) {
        return false;
    }
    TWavLineList wavs;
    TEditSession session(open.Archive, wavs);
    session.AddWavFiles(wavFiles);
    session.DirPart = FolderOf(open.Archive.AggFileName);
    session.DryRun = options.DryRun;
    SelectAllWavLines(wavs);
    return command(session);
}

} // namespace

bool ReplaceEntries(const std::string& archive, const std::vector<std::string>& wavFiles,
                    TReporting report, const TEditOptions& options) {
    return RunEdit(archive, wavFiles, report, options,
                   [](TEditSession& session) { return session.ReplaceBtnClick(); });
}

bool AddEntries(const std::string& archive, const std::vector<std::string>& wavFiles,
                TReporting report, const TEditOptions& options) {
    return RunEdit(archive, wavFiles, report, options,
                   [](TEditSession& session) { return session.NewBtnClick(); });
}

bool RemoveEntries(const std::string& archive, const std::vector<std::string>& names,
                   TReporting report, const TEditOptions& options) {
    return RunEdit(archive, {}, report, options,
                   [&](TEditSession& session) { return session.RemoveEntries(names); });
}

bool RenameEntry(const std::string& archive, const std::string& oldName, const std::string& newName,
                 TReporting report, const TEditOptions& options) {
    return RunEdit(archive, {}, report, options,
                   [&](TEditSession& session) { return session.RenameEntry(oldName, newName); });
}

bool CreateArchive(const std::string& archive, const std::optional<std::string>& like, bool force,
                   const std::vector<std::string>& wavFiles, TReporting report,
                   const TEditOptions& options) {
    TAggLineList likeLines;
    TAggArchive model(likeLines, report.Log, report.Messages);
    if (like && !model.OpenArchive(*like)) {
        return false;
    }
    TOpenArchive open(report, options);
    TWavLineList wavs;
    TEditSession session(open.Archive, wavs);
    session.AddWavFiles(wavFiles);
    session.DirPart = FolderOf(archive);
    session.DryRun = options.DryRun;
    SelectAllWavLines(wavs);
    return session.CreateArchive(archive, like ? &model : nullptr, force);
}

bool UndoChange(const std::string& archive, TReporting report) {
    TOpenArchive open(report);
    TWavLineList wavs;
    TEditSession session(open.Archive, wavs);
    // The archive need not load: undoing a change that broke it is what the backup is for.
    open.Archive.AggFileName = archive;
    return session.UndoLastChange();
}

} // namespace qvcli
