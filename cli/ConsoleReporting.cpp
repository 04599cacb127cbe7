#include "cli/ConsoleReporting.h"

#include "cli/TerminalText.h"

#include <cstdio>

namespace qvcli {

namespace {

// Names are bytes: the line goes out exactly as it stands, but to a terminal with its control
// bytes shown escaped; with its line end, in one write (standard error has no buffer of its own).
void WriteLine(const std::string& raw) {
    static const bool terminal = IsTerminal(stderr);
    thread_local std::string out;
    out.assign(terminal ? ShownOnTerminal(raw) : raw);
    out.push_back('\n');
    std::fwrite(out.data(), 1, out.size(), stderr);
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
