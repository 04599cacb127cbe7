// qvagg: the command-line twin of the editor, on the same engine.
#include "archive/AggFormat.h"
#include "cli/CancelSignals.h"
#include "cli/CommandLine.h"
#include "cli/ConsoleReporting.h"
#include "platform/CommandArguments.h"
#include "platform/ProcessStart.h"
#include "platform/StandardInputCopy.h"

#include "Version.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace {

constexpr const char* VersionLine = "qvagg " QV_VERSION;

// Kept apart from the 1 that Show returns when output fails, so a script can tell a bad command
// line from a failed write.
constexpr int UsageError = 2;

int Usage(const std::string& problem) {
    std::fprintf(stderr, "qvagg: %s\nTry 'qvagg --help'.\n", problem.c_str());
    return UsageError;
}

// The flush brings out a write error that buffering would otherwise hide until exit: help sent to
// a full disk gives 1, not 0.
int Show(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
}

// The messages of a command on the copy of standard input name it "standard input".
class TStandardInputMessages final : public qv::IMessageBox {
public:
    TStandardInputMessages(qv::IMessageBox& shown, const std::string& copy)
        : Shown(shown), Copy(copy) {}
    void Show(const std::string& text) override { Shown.Show(Named(text)); }
    void ShowFailure(const std::string& fixed, const std::string& name, const std::string& path,
                     int error) override {
        Shown.ShowFailure(fixed, Named(name), Named(path), error);
    }

private:
    std::string Named(const std::string& text) const {
        const int error = errno; // kept for the reason that the message box adds
        std::string named = text;
        for (std::size_t at = named.find(Copy); at != std::string::npos;
             at = named.find(Copy, at)) {
            named.replace(at, Copy.size(), "standard input");
        }
        errno = error;
        return named;
    }

    qv::IMessageBox& Shown;
    const std::string& Copy;
};

// Runs the command; an archive from standard input is read from a copy, which is gone when this
// returns, and what extract writes of it goes into the current folder unless --to names another.
bool RunCommand(const qvcli::TCommand& command, const qvcli::TCommandLine& line,
                qvcli::TReporting report) {
    qvcli::TCommandLine run = line;
    qv::TStandardInputCopy input;
    if (run.Archive == "-") {
        if (const std::string problem = input.Make(qv::MaxArchiveSize); !problem.empty()) {
            errno = 0; // the text holds its reason
            report.Messages.Show(problem);
            return false;
        }
        run.Archive = input.Path();
        if (!run.To && !run.ToStandardOutput) {
            run.To = ".";
        }
    }
    TStandardInputMessages named(report.Messages, input.Path());
    bool done = command.Run(
        run, run.Archive == line.Archive ? report : qvcli::TReporting{report.Log, named});
    // The plan of a dry run went to standard output.
    if (line.DryRun && std::fflush(stdout) != 0) {
        report.Messages.Show("Cannot write standard output");
        done = false;
    }
    return done;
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
        qvcli::TConsoleLog log(line.Quiet, line.DryRun, line.Verbose);
        qvcli::TCountingMessageBox messages;
        bool done = false;
        try {
            done = RunCommand(*parsed.Command, line, {log, messages});
        } catch (const std::exception& failure) {
            // Caught here, the command's own objects have let go of the lock and taken back
            // their temporary files and work folder on the way out; uncaught, nothing would.
            errno = 0;
            messages.Show(failure.what());
        }
        // A comparison tells trouble (2) from a difference (1).
        status = parsed.Command->DiffStatus && messages.Count() > 0
                     ? 2
                     : qvcli::ExitStatus(messages, done);
    }
    qvcli::EndByCancelSignal();
    return status;
}
