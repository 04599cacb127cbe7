/*
 * Sorts a command's messages by their wording: a report about one entry or file waits in Gathered,
 * anything else goes straight to the box. Log lines that are warnings wait in Warnings, from which
 * an answered format question takes out those it settled. ShowGathered, called when the command
 * ends, empties both lists and composes one message, worded by the kind of report when all reports
 * are of one kind. The tables of prefixes and endings decide all this, so they must match the
 * engine's texts exactly.
 */
#include "ui/GatheredMessages.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace qvui {

namespace {
// Reports of one entry, named after the prefix, that a command makes one per entry it meets.
const char* const DamageReports[] = {"Damaged entry ", "Unsafe entry name "};
// Each prefix ends in a space, so what follows it is the bare name. A text missing from these
// tables is shown at once, one box for each report.
const char* const OtherEntryReports[] = {"Cannot read ",
                                         "Cannot write ",
                                         "Unable to create ",
                                         "Duplicate entry ",
                                         "Entry too large ",
                                         "Name too long ",
                                         "Format differs, not replaced ",
                                         "Damaged mod file "};
// An entry of a mod that the archive does not hold as the mod's base.
const char* const ConflictReports[] = {"Conflict "};
const char* const WarningLines[] = {"Format differs "};
// Reports of one file of an add or a replace, named before the text, each with the words of
// the message of several.
struct TNameFirstReport {
    const char* Text;
    const char* Several;
};
const TNameFirstReport NameFirstReports[] = {
    {" is already in agg file", " files are already in agg file: "},
    {" is not found in agg file", " files are not found in agg file: "},
};

// The report of one file, named before its text, that text is; null for any other message.
const TNameFirstReport* NameFirstReportOf(const std::string& text) {
    for (const TNameFirstReport& report : NameFirstReports) {
        const std::string end(report.Text);
        // The text must be longer than the ending: without a name before it, it is no report of a
        // file.
        if (text.size() > end.size() && text.ends_with(end)) {
            // The address of the table's row stands for the kind, so callers can compare kinds by
            // pointer.
            return &report;
        }
    }
    return nullptr;
}

bool StartsWith(const std::string& text, const char* prefix) {
    const std::string start(prefix);
    // A text equal to the prefix alone does not match, which lets NameIn use an empty result to
    // mean "no match".
    return text.size() > start.size() && text.compare(0, start.size(), start) == 0;
}

// The name a report of one entry is about; empty for any other message.
template <std::size_t N>
std::string NameIn(const std::string& text, const char* const (&reports)[N]) {
    for (const char* report : reports) {
        if (StartsWith(text, report)) {
            return text.substr(std::char_traits<char>::length(report));
        }
    }
    return {};
}

bool IsDamageReport(const std::string& text) {
    return !NameIn(text, DamageReports).empty();
}

bool IsConflictReport(const std::string& text) {
    return !NameIn(text, ConflictReports).empty();
}

bool IsEntryReport(const std::string& text) {
    return IsDamageReport(text) || IsConflictReport(text) ||
           !NameIn(text, OtherEntryReports).empty() || NameFirstReportOf(text) != nullptr;
}

// The first few of the items, and how many more there are.
std::string FirstFew(const std::vector<std::string>& items, const char* separator) {
    std::string text;
    for (std::size_t i = 0; i < items.size() && i < TGatheredMessages::NamesShown; ++i) {
        text += (i == 0 ? "" : separator) + items[i];
    }
    if (items.size() > TGatheredMessages::NamesShown) {
        // Seven items give the first five and " and 2 more"; exactly five give no such ending.
        text += " and " + std::to_string(items.size() - TGatheredMessages::NamesShown) + " more";
    }
    return text;
}
} // namespace

// May be called many times in a command; a gathered report stays unseen until ShowGathered runs.
void TGatheredMessages::Show(const std::string& text) {
    if (!IsEntryReport(text)) {
        Shown.Show(text);
        return;
    }
    Gathered.push_back(text);
}

void TGatheredMessages::Logged(const std::string& line) {
    for (const char* warning : WarningLines) {
        if (StartsWith(line, warning) && !StartsWith(line, "Format differs, not replaced ")) {
            Warnings.push_back(line);
            return;
        }
    }
}

// Finds a warning by its whole text, so FormatChangeLine must give the very line that was logged.
// Only warnings kept so far are erased; one logged after the answer stays for the end.
void TGatheredMessages::FormatsAnswered(const std::vector<qv::TFormatChange>& changes,
                                        qv::EFormatAnswer answer) {
    // One pass over the warnings, however many files the answer was about.
    std::unordered_set<std::string> answered;
    for (const qv::TFormatChange& change : changes) {
        // After Replace or Refuse, all the changes count as settled; after Convert, only those
        // whose entry is a WAV.
        if (answer != qv::EFormatAnswer::Convert || change.Entry.IsWav) {
            answered.insert(qv::FormatChangeLine(change));
        }
    }
    std::erase_if(Warnings, [&](const std::string& line) { return answered.count(line) != 0; });
}

void TGatheredMessages::ShowGathered() {
    std::vector<std::string> reports;
    std::vector<std::string> warnings;
    // Both lists are emptied before anything is logged or shown, so what gathers meanwhile belongs
    // to the next call and nothing is told twice.
    reports.swap(Gathered);
    warnings.swap(Warnings);
    if (reports.size() + warnings.size() == 0) {
        return;
    }
    // One item alone needs no count or summary and is shown word for word.
    if (reports.size() + warnings.size() == 1) {
        Shown.Show(reports.empty() ? warnings.front() : reports.front());
        return;
    }
    std::string text;
    if (reports.size() == 1) {
        text = reports.front() + ".";
    } else if (!reports.empty()) {
        for (const std::string& report : reports) {
            // Show only kept these reports, so they are logged here, all of them, because the
            // message names five at most. The warnings came in as log lines and need no such step.
            Log.AddLine(report);
        }
        const TNameFirstReport* kind = NameFirstReportOf(reports.front());
        const bool allOfKind =
            kind != nullptr && std::all_of(reports.begin(), reports.end(), [&](const auto& r) {
                // Both sides point into NameFirstReports, so equal pointers mean the same ending.
                // "Already in" mixed with "not found in" fails here and falls through to the
                // general wording.
                return NameFirstReportOf(r) == kind;
            });
        if (allOfKind) {
            std::vector<std::string> names;
            for (const std::string& report : reports) {
                // Cuts the ending off: "a.wav is already in agg file" leaves "a.wav". Seven such
                // reports read "7 files are already in agg file: ", five names, " and 2 more.".
                names.push_back(report.substr(0, report.size() - std::strlen(kind->Text)));
            }
            text = std::to_string(reports.size()) + kind->Several + FirstFew(names, ", ") + ".";
        } else if (std::all_of(reports.begin(), reports.end(), IsDamageReport)) {
            // Damaged entries and unsafe names share this message; NameIn strips whichever of the
            // two prefixes a report has.
            std::vector<std::string> names;
            for (const std::string& report : reports) {
                names.push_back(NameIn(report, DamageReports));
            }
            text = std::to_string(reports.size()) +
                   " entries are damaged or unsafe: " + FirstFew(names, ", ") + ".";
        } else if (std::all_of(reports.begin(), reports.end(), IsConflictReport)) {
            std::vector<std::string> names;
            for (const std::string& report : reports) {
                names.push_back(NameIn(report, ConflictReports));
            }
            text = std::to_string(reports.size()) +
                   " entries conflict with the mod: " + FirstFew(names, ", ") + ".";
        } else {
            // For mixed kinds the whole reports are listed, since names alone would not say what
            // happened to each.
            text = std::to_string(reports.size()) +
                   " entries or files had problems: " + FirstFew(reports, "; ") + ".";
        }
    }
    if (warnings.size() == 1) {
        // The warnings follow the reports as a sentence of their own; the space is added only when
        // there is text before them.
        text += (text.empty() ? "" : " ") + warnings.front() + ".";
    } else if (!warnings.empty()) {
        text += (text.empty() ? "" : " ") + std::to_string(warnings.size()) +
                " warnings: " + FirstFew(warnings, "; ") + ".";
    }
    text += " Every one is named in the event log.";
    Shown.Show(text);
}

} // namespace qvui
