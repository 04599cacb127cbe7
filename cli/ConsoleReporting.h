// The event log and the message box of the command line: both write one line to standard
// error. The message box counts what it showed, which decides the exit status.
#pragma once

#include "archive/Reporting.h"

#include <string>

namespace qvcli {

class TConsoleLog final : public qv::IEventLog {
public:
    // A quiet log writes nothing. With plan, the lines of what a dry run would do ("Would
    // remove door.wav") go to standard output instead, quiet or not. Where standard error is a
    // terminal, a progress line at its foot tells how far a long command is, and the step lines
    // ("Packing ...", "Done") are left out unless verbose; the other lines and the messages go
    // above it. Elsewhere every line is written as it comes.
    explicit TConsoleLog(bool quiet = false, bool plan = false, bool verbose = false);
    // Clears the progress line.
    ~TConsoleLog() override;
    TConsoleLog(const TConsoleLog&) = delete;
    TConsoleLog& operator=(const TConsoleLog&) = delete;
    void AddLine(const std::string& line) override;
    void WorkAhead(std::int64_t entries, std::uint64_t bytes) override;
    void EntryDone(std::uint64_t bytes) override;

private:
    bool Quiet;
    bool Plan;
    bool Progress = false;
    bool StepLines = true;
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
