// The event log and the message box of the command line: both write one line to standard
// error. The message box counts what it showed, which decides the exit status.
#pragma once

#include "archive/Reporting.h"

#include <string>

namespace qvcli {

class TConsoleLog final : public qv::IEventLog {
public:
    // A quiet log writes nothing. With plan, the lines of what a dry run would do ("Would
    // remove door.wav") go to standard output instead, quiet or not.
    explicit TConsoleLog(bool quiet = false, bool plan = false) : Quiet(quiet), Plan(plan) {}
    void AddLine(const std::string& line) override;

private:
    bool Quiet;
    bool Plan;
};

// Each message as "qvagg: TEXT".
class TCountingMessageBox final : public qv::IMessageBox {
public:
    void Show(const std::string& text) override;
    // As "qvagg: " + fixed + path + ": " + the system's reason of error.
    void ShowFailure(const std::string& fixed, const std::string& name, const std::string& path,
                     int error) override;
    int Count() const { return Shown; }

private:
    int Shown = 0;
};

// Exit status of a command: 0 when it did all it was asked and reported nothing, 1 otherwise.
int ExitStatus(const TCountingMessageBox& messages, bool done);

} // namespace qvcli
