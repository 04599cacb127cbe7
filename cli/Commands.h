// The commands of qvagg, one function each. Every command reports through the event log and the
// message box it is given and returns true when it did all it was asked.
#pragma once

#include "archive/Reporting.h"

#include <optional>
#include <string>
#include <vector>

namespace qvcli {

// How the commands that rewrite an archive write it: straight from the old archive and the WAV
// files, or through the work folder QVtmp beside it, as the editor does.
enum class ERoad { Direct, WorkFolder };

struct TReporting {
    qv::IEventLog& Log;
    qv::IMessageBox& Messages;
};

// Writes the entry names to standard output, one per line, in directory order; with nulls,
// each name as stored and ended by a NUL byte instead.
bool ListEntries(const std::string& archive, bool nulls, TReporting report);
// Extracts the named entries (all of them when names is empty) into folder, by default the
// archive's own folder.
bool ExtractEntries(const std::string& archive, const std::optional<std::string>& folder,
                    const std::vector<std::string>& names, TReporting report);
// Writes the archive anew from its own entries through the work folder QVtmp beside it.
bool RepackArchive(const std::string& archive, TReporting report, ERoad road);
// Checks the directory and every entry's data stream; reports each problem.
bool VerifyArchive(const std::string& archive, TReporting report);
// Each WAV file replaces the entry of the same name. A file of another sound format than its
// entry's is warned about; strict refuses it.
bool ReplaceEntries(const std::string& archive, const std::vector<std::string>& wavFiles,
                    bool strict, TReporting report, ERoad road);
// Each WAV file not yet in the archive becomes a new entry, merged into name order.
bool AddEntries(const std::string& archive, const std::vector<std::string>& wavFiles,
                TReporting report, ERoad road);

} // namespace qvcli
