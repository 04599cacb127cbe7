// The message box of the window's commands. The reports of damaged entries that one command
// makes (a load of a truncated archive makes one per entry) gather into one message, shown when
// the command ends: the count and the first few names, with every report in the event log.
// Every other message is shown at once.
#pragma once

#include "archive/Reporting.h"

#include <string>
#include <vector>

namespace qvui {

class TGatheredMessages final : public qv::IMessageBox {
public:
    TGatheredMessages(qv::IMessageBox& shown, qv::IEventLog& log) : Shown(shown), Log(log) {}

    void Show(const std::string& text) override;
    // Shows what gathered since the last call: a single report as it is, several as one.
    void ShowGathered();

    // Names shown in the message of several reports.
    static constexpr std::size_t NamesShown = 5;

private:
    qv::IMessageBox& Shown;
    qv::IEventLog& Log;
    std::vector<std::string> Gathered;
};

} // namespace qvui
