// qvagg: the command-line twin of the editor, on the same engine and with the same log lines
// and messages.
#include "cli/Commands.h"
#include "cli/ConsoleReporting.h"

#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* VersionLine = "qvagg 1.02";

constexpr const char* UsageText =
    "Usage: qvagg COMMAND ARCHIVE [ARGUMENTS]\n"
    "\n"
    "  list ARCHIVE                          entry names, one per line, in directory order\n"
    "  extract ARCHIVE [--to DIR] [NAME...]  the named entries (all when none is named) as\n"
    "                                        DIR/NAME; DIR defaults to the archive's folder\n"
    "  repack ARCHIVE                        writes the archive anew from its own entries\n"
    "                                        through the work folder QVtmp beside it\n"
    "  verify ARCHIVE                        checks the directory and every entry's stream\n"
    "  replace ARCHIVE WAV...                each WAV file replaces the entry of the same name\n"
    "  add ARCHIVE WAV...                    each WAV file not yet in the archive becomes a\n"
    "                                        new entry, merged into name order\n"
    "  remove ARCHIVE NAME...                the named entries leave the archive\n"
    "  rename ARCHIVE OLD NEW                the entry OLD takes the name NEW, keeping its\n"
    "                                        place, data and time stamp\n"
    "  create ARCHIVE [--like OTHER] [--force] [WAV...]\n"
    "                                        a new archive holding the WAV files (or none),\n"
    "                                        added in name order\n"
    "  undo ARCHIVE                          puts ARCHIVE.bak back in place of the archive and\n"
    "                                        keeps the undone version as ARCHIVE.bak\n"
    "\n"
    "  --dry-run     (replace, add, remove, rename, create) tell what would be done and\n"
    "                refused; change nothing\n"
    "  --no-backup   (repack, replace, add, remove, rename, create) don't keep the replaced\n"
    "                archive as ARCHIVE.bak, which costs one more file of its size\n"
    "  --like OTHER  (create) header words and directory chunk sizes taken from OTHER\n"
    "  --force       (create) replace a file that stands at ARCHIVE\n"
    "  --help        show this text\n"
    "  --version     show the version\n"
    "  --            ends the options: what follows is a name even when it starts with '-'\n"
    "\n"
    "Names are bytes: they are printed as stored. Log lines and messages go to standard\n"
    "error. SIGINT or SIGTERM stops a command before it replaces the archive (\"Cancelled\";\n"
    "the archive stays as it was); once the new archive is in place the command finishes.\n"
    "Exit status: 0 when everything asked was done, 1 when a problem was reported or the\n"
    "command was cancelled, 2 for a usage error.\n";

constexpr int UsageError = 2;

int Usage(const std::string& problem) {
    std::fprintf(stderr, "qvagg: %s\nTry 'qvagg --help'.\n", problem.c_str());
    return UsageError;
}

struct TArguments {
    std::string Command;
    std::vector<std::string> Operands; // ARCHIVE first
    std::optional<std::string> To;
    std::optional<std::string> Like;
    bool Force = false;
    qvcli::TEditOptions Edit;
    bool Help = false;
};

bool Among(const std::string& command, std::initializer_list<const char*> commands) {
    for (const char* c : commands) {
        if (command == c) {
            return true;
        }
    }
    return false;
}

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
        } else if (arg == "--dry-run" &&
                   Among(args.Command, {"replace", "add", "remove", "rename", "create"})) {
            args.Edit.DryRun = true;
        } else if (arg == "--no-backup" && Among(args.Command, {"repack", "replace", "add",
                                                                "remove", "rename", "create"})) {
            args.Edit.NoBackup = true;
        } else if (args.Command == "create" && arg == "--force") {
            args.Force = true;
        } else if (args.Command == "create" && arg == "--like") {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                return "--like needs an archive";
            }
            args.Like = argv[++i];
        } else if (args.Command == "create" && arg.rfind("--like=", 0) == 0) {
            args.Like = arg.substr(7);
            if (args.Like->empty()) {
                return "--like needs an archive";
            }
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
    if (args.Command == "list") {
        done = qvcli::ListEntries(archive, report);
    } else if (args.Command == "extract") {
        done = qvcli::ExtractEntries(archive, args.To, rest, report);
    } else if (args.Command == "repack") {
        done = qvcli::RepackArchive(archive, report, args.Edit);
    } else if (args.Command == "verify") {
        done = qvcli::VerifyArchive(archive, report);
    } else if (args.Command == "replace") {
        done = qvcli::ReplaceEntries(archive, rest, report, args.Edit);
    } else if (args.Command == "add") {
        done = qvcli::AddEntries(archive, rest, report, args.Edit);
    } else if (args.Command == "remove") {
        done = qvcli::RemoveEntries(archive, rest, report, args.Edit);
    } else if (args.Command == "rename") {
        done = qvcli::RenameEntry(archive, rest[0], rest[1], report, args.Edit);
    } else if (args.Command == "create") {
        done = qvcli::CreateArchive(archive, args.Like, args.Force, rest, report, args.Edit);
    } else {
        done = qvcli::UndoChange(archive, report);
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
    const bool takesWavs = Among(args.Command, {"replace", "add"});
    const bool takesNames = Among(args.Command, {"extract", "remove", "rename", "create"});
    if (!takesWavs && !takesNames && !Among(args.Command, {"list", "repack", "verify", "undo"})) {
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
    if (args.Command == "remove" && args.Operands.size() < 2) {
        return Usage("remove needs at least one entry name");
    }
    if (args.Command == "rename" && args.Operands.size() != 3) {
        return Usage("rename needs the old and the new name");
    }
    if (!takesWavs && !takesNames && args.Operands.size() > 1) {
        return Usage(args.Command + " takes only the archive");
    }
    return Run(args);
}
