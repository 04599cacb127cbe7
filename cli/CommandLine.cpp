#include "cli/CommandLine.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <string_view>

namespace qvcli {

namespace {

// Where the description starts in a line of the usage text.
constexpr std::size_t DescriptionColumn = 40;

constexpr const char* UsageHead = "Usage: qvagg COMMAND ARCHIVE [ARGUMENTS]\n"
                                  "\n";

constexpr const char* UsageTail =
    "\n"
    "  --dry-run     (replace, add, remove, rename, create) tell what would be\n"
    "                replaced, added, removed, renamed or refused; change nothing\n"
    "  --no-backup   (repack, replace, add, remove, rename, create) don't keep the\n"
    "                replaced archive as ARCHIVE.bak (a hard link: one more file of the\n"
    "                archive's size on the disk)\n"
    "  --like OTHER  (create) header words and directory chunk sizes taken from OTHER\n"
    "  --force       (create) replace a file that stands at ARCHIVE\n"
    "  --work-folder (repack, replace, add, remove, rename, create) work through the\n"
    "                folder QVtmp beside the archive, as the editor does (before or after\n"
    "                the command)\n"
    "  --help        show this text\n"
    "  --version     show the version\n"
    "  --            ends the options: what follows is a name even when it starts with '-'\n"
    "\n"
    "Names are bytes: they are printed as stored. Log lines and messages go to standard\n"
    "error. SIGINT or SIGTERM stops a command before its new archive replaces the old one\n"
    "(\"Cancelled\" in the log, the archive as it was, nothing left behind); after that\n"
    "moment the command finishes. Exit status: 0 when everything asked was done, 1 when a\n"
    "problem was reported or the command was cancelled, 2 for a usage error.\n";

bool LooksLikeOption(const std::string& arg) {
    return arg.size() >= 2 && arg[0] == '-';
}

// The arguments before the "--" that ends the options.
std::vector<std::string> BeforeOptionsEnd(const std::vector<std::string>& args) {
    return {args.begin(), std::find(args.begin(), args.end(), "--")};
}

// The first of the arguments before "--" that is an option nobody registered: CLI11 leaves it
// over, or takes it for an operand (a negative number, a dash before a character that cannot
// start an option name).
std::string UnknownOption(const std::vector<std::string>& args,
                          const std::vector<std::string>& leftOver,
                          const std::vector<std::string>& operands, std::size_t operandsAfterEnd) {
    std::vector<std::string> unknown;
    std::copy_if(leftOver.begin(), leftOver.end(), std::back_inserter(unknown),
                 [](const std::string& arg) { return arg != "--"; });
    std::copy_if(operands.begin(), operands.end() - static_cast<std::ptrdiff_t>(operandsAfterEnd),
                 std::back_inserter(unknown), LooksLikeOption);
    for (const std::string& arg : BeforeOptionsEnd(args)) {
        if (std::find(unknown.begin(), unknown.end(), arg) != unknown.end()) {
            return arg;
        }
    }
    // A cluster of short options, e.g. "-hx", leaves over only its unknown part.
    return unknown.empty() ? std::string() : unknown.front();
}

std::string CheckOperandCount(const TCommand& command, const TCommandLine& line, bool hasArchive) {
    const std::string name = command.Name;
    if (!hasArchive) {
        return name + " needs an archive";
    }
    const auto rest = static_cast<long>(line.Rest.size());
    if (rest < command.Operands.Least) {
        return name + " " + command.Operands.TooFew;
    }
    if (command.Operands.Most >= 0 && rest > command.Operands.Most) {
        return name + " " + command.Operands.TooMany;
    }
    return {};
}

} // namespace

void TOptions::Value(const std::string& name, const std::string& needs,
                     std::optional<std::string> TCommandLine::*target) {
    CLI::Option* option =
        App.add_option(name)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    Values.push_back({name, needs, target, option});
}

void TOptions::Flag(const std::string& name, bool TCommandLine::*target) {
    Flags.push_back({name, target, App.add_flag(name)});
}

void TOptions::Excludes(const std::string& flag, const std::string& other) {
    const auto find = [&](const std::string& name) {
        return std::find_if(Flags.begin(), Flags.end(),
                            [&](const TFlag& f) { return f.Names == name; })
            ->Option;
    };
    find(flag)->excludes(find(other));
}

std::string TOptions::BeforeParse(const std::vector<std::string>& args) const {
    const std::vector<std::string> options = BeforeOptionsEnd(args);
    for (std::size_t i = 0; i < options.size(); ++i) {
        const std::string& arg = options[i];
        const auto value = std::find_if(Values.begin(), Values.end(),
                                        [&](const TValue& v) { return arg == v.Name; });
        if (value != Values.end()) {
            ++i; // its value, whatever it looks like
            continue;
        }
        for (const TValue& v : Values) {
            if (arg == v.Name + "=") {
                return v.Name + " needs " + v.Needs;
            }
        }
        const std::size_t equals = arg.find('=');
        const bool flagGivenValue =
            arg.rfind("--", 0) == 0 && equals != std::string::npos &&
            std::any_of(Flags.begin(), Flags.end(), [&](const TFlag& flag) {
                return ("," + flag.Names + ",").find("," + arg.substr(0, equals) + ",") !=
                       std::string::npos;
            });
        const bool shortOptionsTogether = arg.size() > 2 && arg[0] == '-' && arg[1] != '-';
        if (flagGivenValue || shortOptionsTogether) {
            return "unknown option " + arg;
        }
    }
    return {};
}

std::string TOptions::MissingValue(const std::string& parseError) const {
    for (const TValue& value : Values) {
        if (parseError.rfind(value.Name + ":", 0) == 0) {
            return value.Name + " needs " + value.Needs;
        }
    }
    return {};
}

std::string TOptions::Store(TCommandLine& line) const {
    for (const TValue& value : Values) {
        if (value.Option->count() == 0) {
            continue;
        }
        const std::string given = value.Option->results().back();
        if (given.empty()) {
            return value.Name + " needs " + value.Needs;
        }
        line.*value.Target = given;
    }
    for (const TFlag& flag : Flags) {
        line.*flag.Target = flag.Option->count() > 0;
    }
    return {};
}

const TCommand* FindCommand(const std::string& name) {
    for (const TCommand& command : Commands()) {
        if (name == command.Name) {
            return &command;
        }
    }
    return nullptr;
}

std::string UsageText() {
    std::string text = UsageHead;
    for (const TCommand& command : Commands()) {
        std::string line = std::string("  ") + command.Synopsis;
        if (line.size() + 2 > DescriptionColumn) {
            text += line + "\n";
            line.clear();
        }
        std::string_view description = command.Description;
        while (true) {
            const std::size_t end = description.find('\n');
            line.resize(DescriptionColumn, ' ');
            line += description.substr(0, end);
            text += line + "\n";
            if (end == std::string_view::npos) {
                break;
            }
            description.remove_prefix(end + 1);
            line.clear();
        }
    }
    return text + UsageTail;
}

std::string ParseCommandLine(const TCommand& command, const std::vector<std::string>& args,
                             TCommandLine& line) {
    CLI::App app;
    app.set_help_flag();
    app.allow_extras();
    std::vector<std::string> operands;
    app.add_option("operands", operands);
    TOptions options(app);
    options.Flag("-h,--help", &TCommandLine::Help);
    if (command.AddOptions != nullptr) {
        command.AddOptions(options);
    }
    if (std::string problem = options.BeforeParse(args); !problem.empty()) {
        return problem;
    }
    try {
        std::vector<std::string> reversed(args.rbegin(), args.rend());
        app.parse(reversed);
    } catch (const CLI::ParseError& error) {
        const std::string problem = options.MissingValue(error.what());
        return problem.empty() ? std::string(error.what()) : problem;
    }
    const auto end = std::find(args.begin(), args.end(), "--");
    const std::size_t operandsAfterEnd =
        end == args.end() ? 0 : static_cast<std::size_t>(args.end() - end - 1);
    if (std::string unknown = UnknownOption(args, app.remaining(), operands, operandsAfterEnd);
        !unknown.empty()) {
        return "unknown option " + unknown;
    }
    if (std::string problem = options.Store(line); !problem.empty()) {
        return problem;
    }
    if (line.Help) {
        return {};
    }
    if (!operands.empty()) {
        line.Archive = operands.front();
        line.Rest.assign(operands.begin() + 1, operands.end());
    }
    return CheckOperandCount(command, line, !operands.empty());
}

} // namespace qvcli
