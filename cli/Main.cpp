// qvagg: the command-line twin of the editor, on the same engine and with the same log lines
// and messages.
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

int ShowUsage() {
    std::fputs(qvcli::UsageText().c_str(), stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    qv::PrepareProcess();
    const std::vector<std::string> arguments = qv::CommandArguments(argc, argv);
    // Options of the whole run stand before the command.
    std::size_t first = 0;
    bool workFolder = false;
    while (first < arguments.size() && arguments[first] == qvcli::WorkFolderOption) {
        workFolder = true;
        ++first;
    }
    if (arguments.size() <= first) {
        return Usage("no command given");
    }
    const std::string name = arguments[first];
    if (name == "--help" || name == "-h") {
        return ShowUsage();
    }
    if (name == "--version") {
        std::printf("%s\n", VersionLine);
        return 0;
    }
    const qvcli::TCommand* command = qvcli::FindCommand(name);
    if (command == nullptr) {
        return Usage("unknown command " + name);
    }
    qvcli::TCommandLine line;
    if (const std::string problem = qvcli::ParseCommandLine(
            *command, {arguments.begin() + static_cast<std::ptrdiff_t>(first) + 1, arguments.end()},
            line);
        !problem.empty()) {
        return Usage(problem);
    }
    if (line.Help) {
        return ShowUsage();
    }
    line.WorkFolder = line.WorkFolder || workFolder;
    qvcli::TConsoleLog log;
    qvcli::TCountingMessageBox messages;
    const bool done = command->Run(line, {log, messages});
    return qvcli::ExitStatus(messages, done);
}
