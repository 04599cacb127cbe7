#include "cli/Commands.h"

#include "archive/AggArchive.h"
#include "archive/AggLines.h"
#include "archive/CommandLock.h"
#include "archive/Verify.h"
#include "cli/TerminalText.h"
#include "platform/Folders.h"
#include "platform/Paths.h"
#include "workflows/EditSession.h"
#include "workflows/WavLines.h"

#include <cstdio>
#include <unordered_map>
#include <vector>

namespace qvcli {

using namespace qv;

namespace {

// One archive with the lists and reporting of the command line, and the archive's lock, held
// from before the load to the command's end: shared for the commands that only read it,
// exclusive for those that rewrite it. Every command starts by making one; Locked tells
// whether it may go on (the message was shown).
struct TOpenArchive {
    TOpenArchive(TReporting report, const std::string& path, ELockMode mode)
        : Archive(Lines, report.Log, report.Messages), Lock(Archive, path, mode) {}
    bool Locked() const { return static_cast<bool>(Lock); }
    TAggLineList Lines;
    TAggArchive Archive;
    TCommandLock Lock;
};

void SelectAllWavLines(TWavLines& wavs) {
    for (int i = 0; i < wavs.Count(); ++i) {
        wavs.SetSelected(i, true);
    }
}

} // namespace

bool ListEntries(const std::string& archive, bool nulls, TReporting report) {
    TOpenArchive open(report, archive, ELockMode::Shared);
    if (!open.Locked() || !open.Archive.OpenArchive(archive)) {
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
    if (!open.Locked() || !agg.OpenArchive(archive)) {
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

bool RepackArchive(const std::string& archive, TReporting report, ERoad road) {
    TOpenArchive open(report, archive, ELockMode::Exclusive);
    if (!open.Locked() || !open.Archive.OpenArchive(archive)) {
        return false;
    }
    TWavLineList wavs;
    TEditSession session(open.Archive, wavs);
    session.DirPart = FolderOf(open.Archive.AggFileName);
    session.ThroughWorkFolder = road == ERoad::WorkFolder;
    return session.RepackArchive();
}

bool VerifyArchive(const std::string& archive, TReporting report) {
    return VerifyArchiveFile(archive, report.Log, report.Messages);
}

namespace {

// Runs an edit command of the session with the WAV files given as its WAV list, all selected.
bool RunEdit(const std::string& archive, const std::vector<std::string>& wavFiles,
             TReporting report, ERoad road, bool (TEditSession::*command)(),
             IFormatQuestion* formatQuestion = nullptr) {
    TOpenArchive open(report, archive, ELockMode::Exclusive);
    if (!open.Locked() || !open.Archive.OpenArchive(archive)) {
        return false;
    }
    TWavLineList wavs;
    TEditSession session(open.Archive, wavs);
    session.DirPart = FolderOf(open.Archive.AggFileName);
    session.ThroughWorkFolder = road == ERoad::WorkFolder;
    session.AddWavFiles(wavFiles);
    if (formatQuestion != nullptr) {
        session.FormatQuestion = formatQuestion;
    }
    SelectAllWavLines(wavs);
    return (session.*command)();
}

} // namespace

bool ReplaceEntries(const std::string& archive, const std::vector<std::string>& wavFiles,
                    bool strict, TReporting report, ERoad road) {
    TReplaceDespiteFormat warnOnly;
    TRefuseOtherFormats refuse;
    return RunEdit(archive, wavFiles, report, road, &TEditSession::Replace,
                   strict ? static_cast<IFormatQuestion*>(&refuse) : &warnOnly);
}

bool AddEntries(const std::string& archive, const std::vector<std::string>& wavFiles,
                TReporting report, ERoad road) {
    return RunEdit(archive, wavFiles, report, road, &TEditSession::Add);
}

} // namespace qvcli
