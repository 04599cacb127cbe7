#include "cli/ConsoleReporting.h"

#include "cli/BufferedLog.h"
#include "cli/TerminalText.h"

#include <cstdio>

namespace qvcli {

namespace {

// Names are bytes: a line goes out exactly as it stands, but to a terminal with its control
// bytes shown escaped. Lines wait in blocks; a message goes out at once, after them.
void WriteLine(const std::string& raw, bool message) {
    static const bool terminal = IsTerminal(stderr);
    static TBufferedLog log(stderr);
    thread_local std::string out;
    out.assign(terminal ? ShownOnTerminal(raw) : raw);
    out.push_back('\n');
    if (message) {
        log.Message(out);
    } else {
        log.Line(out);
    }
}

} // namespace

void TConsoleLog::AddLine(const std::string& line) {
    WriteLine(line, false);
}

void TCountingMessageBox::Show(const std::string& text) {
    ++Shown;
    WriteLine(text, true);
}

int ExitStatus(const TCountingMessageBox& messages, bool done) {
    return messages.Count() == 0 && done ? 0 : 1;
}

} // namespace qvcli
