#include "cli/ConsoleReporting.h"

#include "cli/BufferedLog.h"
#include "cli/TerminalText.h"
#include "platform/OutputReader.h"
#include "platform/TerminalWidth.h"

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace qvcli {

namespace {

TBufferedLog& StandardError() {
    static TBufferedLog log(stderr);
    return log;
}

// Names are bytes: a line goes out exactly as it stands, but to a terminal with its control
// bytes shown escaped. Lines wait in blocks; a message goes out at once, after them.
void WriteLine(const std::string& raw, bool message) {
    static const bool terminal = IsTerminal(stderr);
    TBufferedLog& log = StandardError();
    // A string of its own per line: no thread_local, which mingw-w64 frees wrongly when a
    // thread other than the main one ends.
    std::string out = terminal ? ShownOnTerminal(raw) : raw;
    out.push_back('\n');
    if (message) {
        log.Message(out);
    } else {
        log.Line(out);
    }
}

// The lines of the steps of a command, one entry or file each, and the "Done" after each: what
// the progress line stands for.
bool IsStepLine(std::string_view line) {
    static constexpr std::array<std::string_view, 9> Steps{
        "Packing ",  "Replacing ",  "Adding ",    "Creating ",          "Removing ",
        "Renaming ", "Converting ", "Restoring ", "Writing agg headers"};
    if (line == "Done") {
        return true;
    }
    for (const std::string_view step : Steps) {
        if (line.starts_with(step)) {
            return true;
        }
    }
    return false;
}

} // namespace

TConsoleLog::TConsoleLog(bool quiet, bool plan, bool verbose) : Quiet(quiet), Plan(plan) {
    if (!Quiet && qv::TerminalColumns(stderr) > 0) {
        Progress = true;
        StepLines = verbose;
        StandardError().ShowProgress();
    }
}

TConsoleLog::~TConsoleLog() {
    if (Progress) {
        StandardError().EndProgress();
    }
}

void TConsoleLog::AddLine(const std::string& line) {
    if (Plan && line.starts_with("Would ")) {
        static const bool terminal = IsTerminal(stdout);
        const std::string shown = terminal ? ShownOnTerminal(line) : line;
        std::fwrite(shown.data(), 1, shown.size(), stdout);
        std::fputc('\n', stdout);
        return;
    }
    if (!Quiet && (StepLines || !IsStepLine(line))) {
        WriteLine(line, false);
    }
}

void TConsoleLog::WorkAhead(std::int64_t entries, std::uint64_t bytes) {
    if (Progress) {
        StandardError().WorkAhead(entries, bytes);
    }
}

void TConsoleLog::EntryDone(std::uint64_t bytes) {
    if (Progress) {
        StandardError().EntryDone(bytes);
    }
}

void TCountingMessageBox::Show(const std::string& text) {
    // The engine shows a failure of the system right after the call that failed: its reason is
    // still in errno. A short read is no failure of the system, so "Cannot read" gets none.
    const int error = errno;
    // A reader that has gone is told nothing: the command just ends, as by SIGPIPE.
    if (text == "Cannot write standard output" && qv::OutputReaderGone()) {
        ++Shown;
        errno = 0;
        return;
    }
    const bool systemFailure = text.starts_with("Cannot open ") ||
                               text.starts_with("Cannot create ") ||
                               text.starts_with("Cannot write ");
    ++Shown;
    WriteLine("qvagg: " + text +
                  (systemFailure && error != 0 ? std::string(": ") + std::strerror(error) : ""),
              true);
    errno = 0;
}

void TCountingMessageBox::ShowFailure(const std::string& fixed, const std::string&,
                                      const std::string& path, int error) {
    ++Shown;
    WriteLine("qvagg: " + fixed + path +
                  (error != 0 ? std::string(": ") + std::strerror(error) : ""),
              true);
    errno = 0;
}

int ExitStatus(const TCountingMessageBox& messages, bool done) {
    return messages.Count() == 0 && done ? 0 : 1;
}

} // namespace qvcli
