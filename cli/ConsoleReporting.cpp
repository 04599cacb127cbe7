#include "cli/ConsoleReporting.h"

#include "cli/TerminalText.h"

#include <cstdio>

namespace qvcli {

namespace {

// Names are bytes: the line goes out exactly as it stands, but to a terminal with its control
// bytes shown escaped.
void WriteLine(const std::string& raw) {
    static const bool terminal = IsTerminal(stderr);
    const std::string line = terminal ? ShownOnTerminal(raw) : raw;
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

} // namespace

void TConsoleLog::AddLine(const std::string& line) {
    WriteLine(line);
}

void TCountingMessageBox::Show(const std::string& text) {
    ++Shown;
    WriteLine(text);
}

int ExitStatus(const TCountingMessageBox& messages, bool done) {
    return messages.Count() == 0 && done ? 0 : 1;
}

} // namespace qvcli
