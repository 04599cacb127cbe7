#include "ui/GatheredMessages.h"

namespace qvui {

namespace {
const char* const EntryReports[] = {"Damaged entry ", "Unsafe entry name "};

// The entry name of a report of an entry; empty for any other message.
std::string EntryOf(const std::string& text) {
    for (const char* report : EntryReports) {
        const std::string prefix(report);
        if (text.size() > prefix.size() && text.compare(0, prefix.size(), prefix) == 0) {
            return text.substr(prefix.size());
        }
    }
    return {};
}
} // namespace

void TGatheredMessages::Show(const std::string& text) {
    if (EntryOf(text).empty()) {
        Shown.Show(text);
        return;
    }
    Gathered.push_back(text);
}

void TGatheredMessages::ShowGathered() {
    std::vector<std::string> reports;
    reports.swap(Gathered);
    if (reports.empty()) {
        return;
    }
    if (reports.size() == 1) {
        Shown.Show(reports.front());
        return;
    }
    for (const std::string& report : reports) {
        Log.AddLine(report);
    }
    std::string text = std::to_string(reports.size()) + " entries are damaged or unsafe: ";
    for (std::size_t i = 0; i < reports.size() && i < NamesShown; ++i) {
        text += (i == 0 ? "" : ", ") + EntryOf(reports[i]);
    }
    if (reports.size() > NamesShown) {
        text += " and " + std::to_string(reports.size() - NamesShown) + " more";
    }
    text += ". Every one is named in the event log.";
    Shown.Show(text);
}

} // namespace qvui
