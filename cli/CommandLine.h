// qvagg's command line: the tables of commands and options, and the parse of the whole command
// line on CLI11, one subcommand per command. Options stand before or after the command word.
#pragma once

#include "cli/Commands.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qvcli {

// What the command line asked of one command.
struct TCommandLine {
    std::string Archive;
    std::vector<std::string> Rest; // the operands after the archive
    bool Help = false;
    bool Version = false;
    bool Quiet = false;                    // -q: no log lines
    bool Verbose = false;                  // -v: the step lines at a terminal too
    std::optional<std::string> To;         // extract --to DIR
    std::optional<std::string> Like;       // create --like OTHER
    std::optional<std::string> FilesFrom;  // -T FILE: more operands, one a line ("-": stdin)
    std::optional<std::string> Index;      // remove, rename --index N: the entry of that number
    bool Force = false;                    // create --force
    bool DryRun = false;                   // --dry-run
    bool NoBackup = false;                 // --no-backup
    bool Null = false;                     // list -0, -T --null: NUL-ended names
    bool Long = false;                     // list --long
    bool Json = false;                     // list --json
    bool Strict = false;                   // replace, add, update --strict
    bool Convert = false;                  // replace, update --convert
    std::optional<std::string> Format;     // add, update --format RATE:BITS:CHANNELS[:TAG]
    std::optional<std::string> FormatLike; // add, update --format-like NAME
    bool MatchLoudness = false;            // replace, update --match-loudness
    std::optional<std::string> Loudness;   // add, update --loudness LUFS
    std::optional<double> LoudnessLufs;    // its value, once checked
    bool Glob = false;                     // NAME operands are shell patterns
    bool IgnoreCase = false;               // names and patterns match in any case
    bool ToStandardOutput = false;         // extract -O, --to -
    bool WorkFolder = false;               // --work-folder: rewrite through the work folder
    bool Times = false;                    // diff --times: time stamps count too
    std::optional<std::string> Export;     // diff --export DIR: the mod folder to write
    bool WithBase = false;                 // diff --with-base: the base too, in DIR/base/
    bool Reverse = false;                  // apply --reverse: take the mod off
    ERoad Road() const { return WorkFolder ? ERoad::WorkFolder : ERoad::Direct; }

    TEditOptions Edit() const { return {DryRun, NoBackup, Road(), {MatchLoudness, LoudnessLufs}}; }
    TNameMatch Match() const { return {Glob, IgnoreCase}; }
};

// One option of qvagg: one row of the option table. A flag sets Flag; an option with a value
// stores it in Text, and given without one (or an empty one) it is the usage error
// "--name needs <Needs>".
struct TOption {
    const char* Names; // "-T,--files-from": its short and long names
    const char* Value; // the value's name in the help ("FILE"); null for a flag
    const char* Needs; // what the value is, in the usage error
    const char* Help;  // its text in the help
    bool TCommandLine::*Flag;
    std::optional<std::string> TCommandLine::*Text;
};

// How many operands a command takes after the archive, and what the usage error says when
// there are fewer or more (after the command's name, e.g. "needs at least one WAV file").
struct TOperandCount {
    int Least = 0;
    int Most = 0; // -1: no limit
    const char* TooFew = "";
    const char* TooMany = "takes only the archive";
};

// One command of qvagg: one row of the command table.
struct TCommand {
    const char* Name;
    const char* Synopsis;    // "list ARCHIVE": its line in the help, options left out
    const char* Summary;     // its text in the help of all commands
    const char* Description; // its own help's paragraph
    TOperandCount Operands;
    const char* Options; // the long names of the options it takes, space-separated
    bool (*Run)(const TCommandLine& line, TReporting report);
    // The exit status of a comparison: 0 when Run found no difference, 1 when it did, 2 when
    // anything was reported.
    bool DiffStatus = false;
    // More of its own help, after the options, as it stands (lines of at most 80 columns).
    const char* Notes = nullptr;
};

// The tables, in the order of the help.
std::span<const TCommand> Commands();
std::span<const TOption> Options();
// The options that every command takes (-q, -v, -h).
std::span<const TOption> CommonOptions();
const TCommand* FindCommand(const std::string& name);
// Whether the command takes the option (the common ones aside).
bool TakesOption(const TCommand& command, const TOption& option);

// The help of all commands, and the help of one.
std::string UsageText();
std::string CommandHelp(const TCommand& command);

// What the words of the command line ask for.
struct TParsedLine {
    const TCommand* Command = nullptr; // null: the help of all or the version
    TCommandLine Line;
    std::string Problem; // the usage error to print; empty when the line is good
};

TParsedLine ParseCommandLine(const std::vector<std::string>& args);

} // namespace qvcli
