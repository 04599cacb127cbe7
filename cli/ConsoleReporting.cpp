#include "cli/ConsoleReporting.h"

#include <cstdio>

namespace qvcli {

namespace {

// Names are bytes: the line goes out exactly as it stands.
void WriteLine(const std::string& line) {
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
