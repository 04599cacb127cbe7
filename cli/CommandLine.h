// qvagg's command line: the table of commands, the parse of one command's arguments on CLI11,
// and the usage text, all drawn from the table.
#pragma once

#include "cli/Commands.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
} // namespace CLI

namespace qvcli {

// What the command line asked of one command.
struct TCommandLine {
    std::string Archive;
    std::vector<std::string> Rest; // the operands after the archive
    bool Help = false;
    std::optional<std::string> To;         // extract --to DIR
    std::optional<std::string> Like;       // create --like OTHER
    std::optional<std::string> Index;      // remove, rename --index N: the entry of that number
    bool Force = false;                    // create --force
    bool DryRun = false;                   // --dry-run
    bool NoBackup = false;                 // --no-backup
    bool Null = false;                     // list -0, --null
    bool Long = false;                     // list --long
    bool Json = false;                     // list --json
    bool Strict = false;                   // replace --strict
    bool Convert = false;                  // replace --convert
    std::optional<std::string> Format;     // add --format RATE:BITS:CHANNELS[:TAG]
    std::optional<std::string> FormatLike; // add --format-like NAME
    bool WorkFolder = false;               // --work-folder: rewrite through the work folder
    ERoad Road() const { return WorkFolder ? ERoad::WorkFolder : ERoad::Direct; }

    TEditOptions Edit() const { return {DryRun, NoBackup, Road()}; }
};

// The option before the command or after it that sends repack, replace and add through the
// work folder.
inline constexpr const char* WorkFolderOption = "--work-folder";

// How a command registers its options: each one stores into a member of TCommandLine.
class TOptions {
public:
    explicit TOptions(CLI::App& app) : App(app) {}
    // An option with a value, "--name VALUE" or "--name=VALUE"; given without one, or with an
    // empty one, it is the usage error "--name needs <needs>".
    void Value(const std::string& name, const std::string& needs,
               std::optional<std::string> TCommandLine::*target);
    // An option without a value.
    void Flag(const std::string& name, bool TCommandLine::*target);
    // Two flags registered before that may not be given together.
    void Excludes(const std::string& flag, const std::string& other);

    // The first usage error among args that CLI11 would let pass: an empty "--name=", a value
    // given to a flag ("--help=1"), short options run together ("-hx"); else empty.
    std::string BeforeParse(const std::vector<std::string>& args) const;
    // What CLI11 says of a value that is missing, as the option's own message; else empty.
    std::string MissingValue(const std::string& parseError) const;
    // Stores what was given into line; empty, or the usage error of an empty value.
    std::string Store(TCommandLine& line) const;

private:
    struct TValue {
        std::string Name;
        std::string Needs;
        std::optional<std::string> TCommandLine::*Target;
        CLI::Option* Option;
    };
    struct TFlag {
        std::string Names; // "-h,--help"
        bool TCommandLine::*Target;
        CLI::Option* Option;
    };
    CLI::App& App;
    std::vector<TValue> Values;
    std::vector<TFlag> Flags;
};

// How many operands a command takes after the archive, and what the usage error says when
// there are fewer or more (after the command's name, e.g. "needs at least one WAV file").
struct TOperandCount {
    int Least = 0;
    int Most = 0; // -1: no limit
    const char* TooFew = "";
    const char* TooMany = "takes only the archive";
};

// One command of qvagg: one row of the table.
struct TCommand {
    const char* Name;
    const char* Synopsis;    // its line in the usage text, e.g. "list ARCHIVE"
    const char* Description; // the text beside it; '\n' starts a further line
    TOperandCount Operands;
    void (*AddOptions)(TOptions& options); // null when it takes none
    bool (*Run)(const TCommandLine& line, TReporting report);
};

// The table, in the order of the usage text.
std::span<const TCommand> Commands();
const TCommand* FindCommand(const std::string& name);

// The whole usage text of qvagg.
std::string UsageText();

// Parses the arguments that follow the command's name into line; empty on success, or the
// usage error to print.
std::string ParseCommandLine(const TCommand& command, const std::vector<std::string>& args,
                             TCommandLine& line);

} // namespace qvcli
