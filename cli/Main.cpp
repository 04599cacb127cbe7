// qvagg: the command-line twin of the editor, on the same engine.
#include "cli/CancelSignals.h"
#include "cli/CommandLine.h"
#include "cli/ConsoleReporting.h"
#include "platform/CommandArguments.h"
#include "platform/ProcessStart.h"

#include "Version.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr const char* VersionLine = "qvagg " QV_VERSION;

constexpr int UsageError = 2;

int Usage(const std::string& problem) {
    std::fprintf(stderr, "qvagg: %s\nTry 'qvagg --help'.\n", problem.c_str());
    return UsageError;
}

int Show(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    qv::PrepareProcess();
    const qvcli::TParsedLine parsed = qvcli::ParseCommandLine(qv::CommandArguments(argc, argv));
    if (!parsed.Problem.empty()) {
        return Usage(parsed.Problem);
    }
    const qvcli::TCommandLine& line = parsed.Line;
    if (line.Help) {
        return Show(parsed.Command == nullptr ? qvcli::UsageText()
                                              : qvcli::CommandHelp(*parsed.Command));
    }
    if (line.Version || parsed.Command == nullptr) {
        return Show(std::string(VersionLine) + "\n");
    }
    int status = 0;
    {
        // The progress line is cleared before a cancel signal may end the process.
        qvcli::TConsoleLog log(line.Quiet, line.Verbose);
        qvcli::TCountingMessageBox messages;
        const bool done = parsed.Command->Run(line, {log, messages});
        status = qvcli::ExitStatus(messages, done);
    }
    qvcli::EndByCancelSignal();
    return status;
}
