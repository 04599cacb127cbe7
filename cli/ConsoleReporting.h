// The event log and the message box of the command line: both write one line to standard
// error. The message box counts what it showed, which decides the exit status.
#pragma once

#include "archive/Reporting.h"

#include <string>

namespace qvcli {

class TConsoleLog final : public qv::IEventLog {
public:
    // A quiet log writes nothing.
    explicit TConsoleLog(bool quiet = false) : Quiet(quiet) {}
    void AddLine(const std::string& line) override;

private:
    bool Quiet;
};

// Each message as "qvagg: TEXT".
class TCountingMessageBox final : public qv::IMessageBox {
public:
    void Show(const std::string& text) override;
    int Count() const { return Shown; }

private:
    int Shown = 0;
};

// Exit status of a command: 0 when it did all it was asked and reported nothing, 1 otherwise.
int ExitStatus(const TCountingMessageBox& messages, bool done);

} // namespace qvcli
