// qvagg: the command-line twin of the editor, on the same engine and with the same log lines
// and messages.
#include "cli/Commands.h"
#include "cli/ConsoleReporting.h"
#include "cli/ListDetails.h"

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* VersionLine = "qvagg 1.02";

constexpr const char* UsageText =
    "Usage: qvagg COMMAND ARCHIVE [ARGUMENTS]\n"
    "\n"
    "  list ARCHIVE                          entry names, one per line, in directory order\n"
    "  list --long ARCHIVE                   one line per entry: size, time stamp (local time,\n"
    "                                        - when none), sound format, name\n"
    "  list --json ARCHIVE                   a JSON array of one object per entry: name, size,\n"
    "                                        time_stamp, time, offset, wav, format_tag,\n"
    "                                        extensible, channels, sample_rate,\n"
    "                                        bits_per_sample, seconds, format, problem; a name\n"
    "                                        that is not UTF-8 has U+FFFD for each bad byte\n"
    "                                        and its exact bytes in name_bytes\n"
    "  extract ARCHIVE [--to DIR] [NAME...]  the named entries (all when none is named) as\n"
    "                                        DIR/NAME; DIR defaults to the archive's folder\n"
    "  repack ARCHIVE                        writes the archive anew from its own entries\n"
    "                                        through the work folder QVtmp beside it\n"
    "  verify ARCHIVE                        checks the directory and every entry's stream\n"
    "  replace ARCHIVE WAV...                each WAV file replaces the entry of the same name;\n"
    "                                        a file whose sound format (tag, channels, rate,\n"
    "                                        bits) differs from the entry's, or that is no\n"
    "                                        WAV, is warned about and still replaces it\n"
    "  replace --strict ARCHIVE WAV...       such files are refused instead (exit status 1)\n"
    "  add ARCHIVE WAV...                    each WAV file not yet in the archive becomes a\n"
    "                                        new entry, merged into name order\n"
    "\n"
    "  --help      show this text\n"
    "  --version   show the version\n"
    "  --          ends the options: what follows is a name even when it starts with '-'\n"
    "\n"
    "Names are bytes: they are printed as stored. Log lines and messages go to standard\n"
    "error. Exit status: 0 when everything asked was done, 1 when a problem was reported,\n"
    "2 for a usage error.\n";

constexpr int UsageError = 2;

int Usage(const std::string& problem) {
    std::fprintf(stderr, "qvagg: %s\nTry 'qvagg --help'.\n", problem.c_str());
    return UsageError;
}

struct TArguments {
    std::string Command;
    std::vector<std::string> Operands; // ARCHIVE first
    std::optional<std::string> To;
    std::optional<qvcli::EDetailStyle> Details; // list --long or --json
    bool Strict = false;                        // replace --strict
    bool Help = false;
};

// Splits the arguments after the command into options and operands; empty on success, or
// what is wrong with them.
std::string ParseOptions(int argc, char** argv, TArguments& args) {
    bool optionsEnded = false;
    for (int i = 2; i < argc; ++i) {
        const std::string arg = argv[i];
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            args.Operands.push_back(arg);
        } else if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "--help" || arg == "-h") {
            args.Help = true;
        } else if (args.Command == "extract" && arg == "--to") {
            if (i + 1 >= argc) {
                return "--to needs a folder";
            }
            args.To = argv[++i];
        } else if (args.Command == "extract" && arg.rfind("--to=", 0) == 0) {
            args.To = arg.substr(5);
        } else if (args.Command == "list" && (arg == "--long" || arg == "--json")) {
            const auto style =
                arg == "--long" ? qvcli::EDetailStyle::Long : qvcli::EDetailStyle::Json;
            if (args.Details && *args.Details != style) {
                return "--long and --json exclude each other";
            }
            args.Details = style;
        } else if (args.Command == "replace" && arg == "--strict") {
            args.Strict = true;
        } else {
            return "unknown option " + arg;
        }
        if (args.To && args.To->empty()) {
            return "--to needs a folder";
        }
    }
    return {};
}

int Run(const TArguments& args) {
    qvcli::TConsoleLog log;
    qvcli::TCountingMessageBox messages;
    const qvcli::TReporting report{log, messages};
    const std::string& archive = args.Operands.front();
    const std::vector<std::string> rest(args.Operands.begin() + 1, args.Operands.end());
    bool done = false;
    if (args.Command == "list" && args.Details) {
        done = qvcli::ListDetails(archive, *args.Details, report);
    } else if (args.Command == "list") {
        done = qvcli::ListEntries(archive, report);
    } else if (args.Command == "extract") {
        done = qvcli::ExtractEntries(archive, args.To, rest, report);
    } else if (args.Command == "repack") {
        done = qvcli::RepackArchive(archive, report);
    } else if (args.Command == "verify") {
        done = qvcli::VerifyArchive(archive, report);
    } else if (args.Command == "replace") {
        done = qvcli::ReplaceEntries(archive, rest, args.Strict, report);
    } else {
        done = qvcli::AddEntries(archive, rest, report);
    }
    return qvcli::ExitStatus(messages, done);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return Usage("no command given");
    }
    TArguments args;
    args.Command = argv[1];
    if (args.Command == "--help" || args.Command == "-h") {
        std::fputs(UsageText, stdout);
        return 0;
    }
    if (args.Command == "--version") {
        std::printf("%s\n", VersionLine);
        return 0;
    }
    const bool takesWavs = args.Command == "replace" || args.Command == "add";
    const bool takesNames = args.Command == "extract";
    if (!takesWavs && !takesNames && args.Command != "list" && args.Command != "repack" &&
        args.Command != "verify") {
        return Usage("unknown command " + args.Command);
    }
    if (const std::string problem = ParseOptions(argc, argv, args); !problem.empty()) {
        return Usage(problem);
    }
    if (args.Help) {
        std::fputs(UsageText, stdout);
        return 0;
    }
    if (args.Operands.empty()) {
        return Usage(args.Command + " needs an archive");
    }
    if (takesWavs && args.Operands.size() < 2) {
        return Usage(args.Command + " needs at least one WAV file");
    }
    if (!takesWavs && !takesNames && args.Operands.size() > 1) {
        return Usage(args.Command + " takes only the archive");
    }
    return Run(args);
}
