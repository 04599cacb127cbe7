// The message box of the window's commands. The reports that one command makes of single
// entries or files (a load or a verify of a truncated archive makes one per entry, an extract
// one per file it cannot write, an add one per file already in the archive, a replace one per
// file of no entry) gather into one message, shown when the command ends: the count
// and the first few names, with every report in the event log. The warnings that the command
// logs (a sound format that changes) join that message, unless the user already answered a
// question about them. Every other message is shown at once.
#pragma once

#include "archive/Reporting.h"
#include "ui/WorkHold.h"
#include "workflows/FormatCheck.h"

#include <string>
#include <vector>

namespace qvui {

class TGatheredMessages final : public qv::IMessageBox {
public:
    TGatheredMessages(qv::IMessageBox& shown, qv::IEventLog& log) : Shown(shown), Log(log) {}

    void Show(const std::string& text) override;
    // Shows what gathered since the last call: a single report or warning as it is, several
    // as one message.
    void ShowGathered();
    // A log line of the command; a warning is kept for the message at the end.
    void Logged(const std::string& line);
    // The user answered the question of a replace about these format changes: their warnings,
    // which the question showed, are not told again at the end, but for a file that went in as
    // it is in place of an entry that is no WAV (which Convert leaves unconverted).
    void FormatsAnswered(const std::vector<qv::TFormatChange>& changes, qv::EFormatAnswer answer);

    // Names shown in the message of several reports.
    static constexpr std::size_t NamesShown = 5;

private:
    qv::IMessageBox& Shown;
    qv::IEventLog& Log;
    std::vector<std::string> Gathered;
    std::vector<std::string> Warnings;
};

// The event log as the engine writes it: every line goes to the log, and the command's
// messages hear of it. A work held by the window waits at its next line.
class TWatchedLog final : public qv::IEventLog {
public:
    TWatchedLog(qv::IEventLog& log, TGatheredMessages& messages, TWorkHold& hold)
        : Log(log), Messages(messages), Hold(hold) {}
    void AddLine(const std::string& line) override {
        Hold.WaitWhileHeld();
        Messages.Logged(line);
        Log.AddLine(line);
    }

private:
    qv::IEventLog& Log;
    TGatheredMessages& Messages;
    TWorkHold& Hold;
};

} // namespace qvui
