// The commands of qvagg, one function each. Every command reports through the event log and the
// message box it is given and returns true when it did all it was asked.
#pragma once

#include "archive/AggLines.h"
#include "archive/Reporting.h"
#include "archive/Road.h"
#include "workflows/LoudnessOptions.h"

#include <optional>
#include <string>
#include <vector>

namespace qvcli {

// How the commands that rewrite an archive write it: straight from the old archive and the WAV
// files, or through the work folder QVtmp beside it, as the editor does.
using qv::ERoad;

// How NAME operands pick entries: as names, or as shell patterns (--glob).
struct TNameMatch {
    bool Patterns = false;
    bool IgnoreCase = false;
};

struct TReporting {
    qv::IEventLog& Log;
    qv::IMessageBox& Messages;
};

// How a command that rewrites the archive runs.
struct TEditOptions {
    bool DryRun = false;   // only tell what would be done
    bool NoBackup = false; // don't keep the replaced archive as ARCHIVE.bak
    ERoad Road = ERoad::Direct;
    // The loudness of converted sounds (--match-loudness, --loudness).
    qv::TLoudnessOptions Loudness;
};

// Selects the lines of the names (every line when none is given; with patterns, the lines that
// each matches) and reports each name that selects none; true when every one selected some.
bool SelectNamedLines(qv::TAggLines& lines, const std::vector<std::string>& names, TNameMatch match,
                      TReporting report);

// Writes the entry names (of the named entries, all when none is named) to standard output, one
// per line, in directory order; with nulls, each name as stored and ended by a NUL byte instead.
bool ListEntries(const std::string& archive, const std::vector<std::string>& names, bool nulls,
                 TReporting report, TNameMatch match = {});
// Extracts the named entries (all of them when names is empty) into folder, by default the
// archive's own folder.
bool ExtractEntries(const std::string& archive, const std::optional<std::string>& folder,
                    const std::vector<std::string>& names, TReporting report,
                    TNameMatch match = {});
// Writes the bytes of the one named entry to standard output, which must not be a terminal.
bool ExtractToStandardOutput(const std::string& archive, const std::string& name, TReporting report,
                             TNameMatch match = {});
// Writes the archive anew from its own entries through the work folder QVtmp beside it.
bool RepackArchive(const std::string& archive, TReporting report, const TEditOptions& options = {});
// Checks the directory and every entry's data stream; reports each problem.
bool VerifyArchive(const std::string& archive, TReporting report);
// Each WAV file replaces the entry of the same name. A file of another sound format than its
// entry's is warned about; strict refuses it, convert converts it to the entry's format.
bool ReplaceEntries(const std::string& archive, const std::vector<std::string>& wavFiles,
                    bool strict, TReporting report, const TEditOptions& options = {},
                    bool convert = false);
// Each WAV file not yet in the archive becomes a new entry, merged into name order; converted
// to format ("RATE:BITS:CHANNELS[:TAG]") or to the format of the entry formatLike when given.
// Without either, a file that is no WAV file is warned about, and strict refuses it.
bool AddEntries(const std::string& archive, const std::vector<std::string>& wavFiles, bool strict,
                TReporting report, const TEditOptions& options = {},
                const std::optional<std::string>& format = {},
                const std::optional<std::string>& formatLike = {});
// Each WAV file replaces the entry of its name, as by replace, or becomes a new entry, as by add:
// in one rewrite. Convert converts replacements as replace does, and new entries' files to
// format or to the format of the entry formatLike when given (only with convert).
bool UpdateEntries(const std::string& archive, const std::vector<std::string>& wavFiles,
                   bool strict, TReporting report, const TEditOptions& options = {},
                   bool convert = false, const std::optional<std::string>& format = {},
                   const std::optional<std::string>& formatLike = {});
// Every entry of the named ones leaves the archive; with index (the entry's number in directory
// order, from 1, as list prints them), only that entry, which must bear the one name given.
bool RemoveEntries(const std::string& archive, const std::vector<std::string>& names,
                   const std::optional<std::string>& index, TReporting report,
                   const TEditOptions& options = {}, TNameMatch match = {});
// The entry oldName (with index: the entry of that number, which must bear it) takes newName.
bool RenameEntry(const std::string& archive, const std::string& oldName, const std::string& newName,
                 const std::optional<std::string>& index, TReporting report,
                 const TEditOptions& options = {});
// A new archive holding the WAV files (or none), laid out like the archive like when given;
// an existing file is replaced only with force.
bool CreateArchive(const std::string& archive, const std::optional<std::string>& like, bool force,
                   bool strict, const std::vector<std::string>& wavFiles, TReporting report,
                   const TEditOptions& options = {});
// Puts ARCHIVE.bak back in place of the archive, keeping the undone version as the backup.
bool UndoChange(const std::string& archive, TReporting report);

} // namespace qvcli
