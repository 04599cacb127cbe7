#include "cli/CommandLine.h"

#include "cli/OperandList.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <optional>
#include <string_view>

namespace qvcli {

namespace {

// The long name of an option ("--files-from" of "-T,--files-from"): how usage errors name it.
std::string LongName(const TOption& option) {
    const std::string_view names = option.Names;
    const std::size_t comma = names.rfind(',');
    return std::string(comma == std::string_view::npos ? names : names.substr(comma + 1));
}

// The option that takes a value and has the name ("-T" or "--files-from"); null for none.
const TOption* ValueOptionNamed(const std::string& word) {
    for (const TOption& option : Options()) {
        std::string_view names = option.Names;
        while (option.Value != nullptr && !names.empty()) {
            const std::size_t comma = names.find(',');
            if (names.substr(0, comma) == word) {
                return &option;
            }
            names.remove_prefix(comma == std::string_view::npos ? names.size() : comma + 1);
        }
    }
    return nullptr;
}

// The LUFS of --loudness: a number from -70 (the absolute gate) to 0; nullopt for anything else.
std::optional<double> LoudnessOf(const std::string& text) {
    double value = 0;
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || !(value >= -70.0 && value <= 0.0)) {
        return std::nullopt;
    }
    return value;
}

bool IsCommon(const TOption& option) {
    const auto common = CommonOptions();
    return std::any_of(common.begin(), common.end(),
                       [&](const TOption& o) { return &o == &option; });
}

bool LooksLikeOption(const std::string& arg) {
    return arg.size() >= 2 && arg[0] == '-';
}

// CLI11 reads "--to=" as "--to" and takes the next word for its value: an empty value given
// with '=' is refused before, so that `--to="$dir" NAME` with an empty $dir writes nothing.
std::string EmptyValueWithEquals(const std::vector<std::string>& args) {
    for (const std::string& arg : args) {
        if (arg == "--") {
            break;
        }
        for (const TOption& option : Options()) {
            if (option.Value != nullptr && arg == LongName(option) + "=") {
                return LongName(option) + " needs " + option.Needs;
            }
        }
    }
    return {};
}

// "-" as the archive is standard input, which only the commands that read an archive can take:
// the others would write a file named "-".
std::string CheckStandardInputArchive(const TCommand& command, const TCommandLine& line) {
    if (line.Archive != "-") {
        return {};
    }
    const std::string name = command.Name;
    if (name != "list" && name != "extract" && name != "verify") {
        return name + " takes no - (standard input) for the archive";
    }
    if (line.FilesFrom == "-") {
        return "-T - and the archive - both read standard input";
    }
    return {};
}

std::string CheckOperandCount(const TCommand& command, const std::vector<std::string>& operands) {
    const std::string name = command.Name;
    if (operands.empty()) {
        return name + " needs an archive";
    }
    const auto rest = static_cast<long>(operands.size() - 1);
    if (rest < command.Operands.Least) {
        return name + " " + command.Operands.TooFew;
    }
    if (command.Operands.Most >= 0 && rest > command.Operands.Most) {
        return name + " " + command.Operands.TooMany;
    }
    return {};
}

// The operands that stand after the "--" that ends the options: CLI11 takes every word after
// it as an operand.
std::size_t OperandsAfterEnd(const std::vector<std::string>& args) {
    const auto end = std::find(args.begin(), args.end(), "--");
    return end == args.end() ? 0 : static_cast<std::size_t>(args.end() - end - 1);
}

class TParser {
public:
    TParser() {
        App.set_help_flag();
        App.allow_extras();
        App.require_subcommand(0, 1);
        // Every option on the whole line, for the words before the command word; each command
        // has its own for the words after it, and hands the options it does not take back
        // (fallthrough), so that they are reported as unknown to it.
        for (const TOption& option : Options()) {
            Registered.push_back({&option, {Register(App, option)}});
        }
        for (const TOption& option : CommonOptions()) {
            Registered.push_back({&option, {Register(App, option)}});
        }
        for (const TCommand& command : qvcli::Commands()) {
            CLI::App* added = AddCommand(command.Name, command.Name);
            for (TRegistered& registered : Registered) {
                if (TakesOption(command, *registered.Option)) {
                    registered.Added.push_back(Register(*added, *registered.Option));
                }
            }
        }
        HelpCommand = AddCommand("help", "command");
    }

    TParsedLine Parse(const std::vector<std::string>& args) {
        TParsedLine parsed;
        parsed.Problem = EmptyValueWithEquals(args);
        if (!parsed.Problem.empty()) {
            return parsed;
        }
        try {
            std::vector<std::string> reversed(args.rbegin(), args.rend());
            App.parse(reversed);
        } catch (const CLI::ArgumentMismatch& error) {
            // An option that takes a value lacks it only as the last word.
            const TOption* option = args.empty() ? nullptr : ValueOptionNamed(args.back());
            parsed.Problem = option != nullptr ? LongName(*option) + " needs " + option->Needs
                                               : std::string(error.what());
            return parsed;
        } catch (const CLI::ParseError& error) {
            parsed.Problem = error.what();
            return parsed;
        }
        parsed.Problem = Resolve(args, parsed);
        return parsed;
    }

private:
    static CLI::Option* Register(CLI::App& app, const TOption& option) {
        if (option.Value != nullptr) {
            // The next word, whatever it looks like (CLI11 would take the "--" after an optional
            // value for its own).
            return app.add_option(option.Names)
                ->expected(1)
                ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        }
        return app.add_flag(option.Names)->disable_flag_override();
    }

    // The options given for the row, those after the command word last.
    static std::vector<std::string> Given(const std::vector<CLI::Option*>& added) {
        std::vector<std::string> results;
        for (const CLI::Option* option : added) {
            results.insert(results.end(), option->results().begin(), option->results().end());
        }
        return results;
    }

    bool IsGiven(const std::string& longName, const CLI::Option* option) const {
        for (const TRegistered& registered : Registered) {
            if (LongName(*registered.Option) == longName) {
                return std::find(registered.Added.begin(), registered.Added.end(), option) !=
                       registered.Added.end();
            }
        }
        return false;
    }

    CLI::App* AddCommand(const std::string& name, const std::string& operandsName) {
        CLI::App* command = App.add_subcommand(name);
        command->fallthrough();
        command->allow_extras();
        command->set_help_flag();
        // Every word as it is: with extra arguments allowed, CLI11 would split a word "[a,b]"
        // into a and b. A minimum no command line reaches makes the list take every word.
        command->add_option(operandsName, Operands)
            ->expected(CLI::detail::expected_max_vector_size, CLI::detail::expected_max_vector_size)
            ->allow_extra_args(false)
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
        // CLI11 2.1 hands the words after "--" back to the parent once a command's operands
        // have one word; a second operand list that never fills keeps them with the command.
        command->add_option("after-end", Never);
        return command;
    }

    std::string Resolve(const std::vector<std::string>& args, TParsedLine& parsed) {
        const std::vector<CLI::App*> chosen = App.get_subcommands();
        const CLI::App* command = chosen.empty() ? nullptr : chosen.front();
        for (const std::string& left : App.remaining(true)) {
            if (left == "--") {
                continue;
            }
            // A word that is no option and not the command's is left only before the command
            // word, where the command belongs ("qvagg s.agg list").
            return (LooksLikeOption(left) ? "unknown option " : "unknown command ") + left;
        }
        // A word after the command that CLI11 takes for an operand although it starts with a
        // dash ("-5"), before the "--" that would make it one.
        const std::size_t named =
            Operands.size() - std::min(Operands.size(), OperandsAfterEnd(args));
        for (std::size_t i = 0; i < named; ++i) {
            if (LooksLikeOption(Operands[i])) {
                return "unknown option " + Operands[i];
            }
        }
        if (command == HelpCommand) {
            return ResolveHelp(parsed);
        }
        parsed.Command = command == nullptr ? nullptr : FindCommand(command->get_name());
        if (std::string problem = Store(parsed); !problem.empty()) {
            return problem;
        }
        if (parsed.Command == nullptr) {
            const bool asked = parsed.Line.Help || parsed.Line.Version;
            return asked ? std::string() : "no command given";
        }
        if (parsed.Line.Help || parsed.Line.Version) {
            return {};
        }
        std::vector<std::string> operands = Operands;
        if (parsed.Line.FilesFrom && !operands.empty()) {
            const std::string problem =
                ReadOperandList(*parsed.Line.FilesFrom, parsed.Line.Null, operands);
            if (!problem.empty()) {
                return problem;
            }
        }
        if (std::string problem = CheckOperandCount(*parsed.Command, operands); !problem.empty()) {
            return problem;
        }
        TCommandLine& line = parsed.Line;
        line.Archive = operands.front();
        line.Rest.assign(operands.begin() + 1, operands.end());
        if (std::string problem = CheckStandardInputArchive(*parsed.Command, line);
            !problem.empty()) {
            return problem;
        }
        if (line.To == "-") {
            line.To.reset();
            line.ToStandardOutput = true;
        }
        if (line.ToStandardOutput && (line.Rest.size() != 1 || line.To)) {
            return std::string(parsed.Command->Name) + " -O needs one entry name and no folder";
        }
        // A sound file of update goes by its entry's WAV name only where replacements convert.
        if (std::string_view(parsed.Command->Name) == "update" &&
            (line.Format || line.FormatLike) && !line.Convert) {
            return "update --format and --format-like need --convert";
        }
        if (line.MatchLoudness && !line.Convert) {
            return std::string(parsed.Command->Name) + " --match-loudness needs --convert";
        }
        if (line.Loudness) {
            if (!line.Format && !line.FormatLike) {
                return std::string(parsed.Command->Name) +
                       " --loudness needs --format or --format-like";
            }
            line.LoudnessLufs = LoudnessOf(*line.Loudness);
            if (!line.LoudnessLufs) {
                return "--loudness needs a loudness in LUFS from -70 to 0";
            }
        }
        return {};
    }

    // "help" alone is the help of all commands, "help COMMAND" that command's own.
    std::string ResolveHelp(TParsedLine& parsed) {
        parsed.Line.Help = true;
        if (Operands.size() > 1) {
            return "help takes one command";
        }
        if (Operands.empty()) {
            return {};
        }
        parsed.Command = FindCommand(Operands.front());
        return parsed.Command == nullptr ? "unknown command " + Operands.front() : std::string();
    }

    // Stores what was given into the line; an option the command does not take is unknown to it.
    std::string Store(TParsedLine& parsed) const {
        TCommandLine& line = parsed.Line;
        for (const auto& [option, added] : Registered) {
            const std::vector<std::string> given = Given(added);
            if (given.empty()) {
                continue;
            }
            if (parsed.Command != nullptr && !IsCommon(*option) &&
                !TakesOption(*parsed.Command, *option)) {
                return "unknown option " + LongName(*option);
            }
            if (option->Flag != nullptr) {
                line.*option->Flag = true;
                continue;
            }
            if (given.back().empty()) {
                return LongName(*option) + " needs " + option->Needs;
            }
            line.*option->Text = given.back();
        }
        // Of -q and -v, the one given last holds.
        const std::vector<CLI::Option*> order = App.parse_order();
        const auto last = std::find_if(order.rbegin(), order.rend(), [&](const CLI::Option* o) {
            return IsGiven("--quiet", o) || IsGiven("--verbose", o);
        });
        line.Quiet = last != order.rend() && IsGiven("--quiet", *last);
        line.Verbose = last != order.rend() && IsGiven("--verbose", *last);
        if (line.Convert && line.Strict) {
            return "--convert and --strict exclude each other";
        }
        // The three shapes of list's output (an option may stand on either side of the command
        // word, so this is no exclusion within one CLI11 app).
        if (static_cast<int>(line.Long) + static_cast<int>(line.Json) +
                static_cast<int>(line.Null) >
            1) {
            return "--null, --long and --json exclude each other";
        }
        return {};
    }

    struct TRegistered {
        const TOption* Option;
        std::vector<CLI::Option*> Added; // on the whole line, then on each command that takes it
    };
    CLI::App App{"", "qvagg"};
    std::vector<TRegistered> Registered;
    std::vector<std::string> Operands;
    std::string Never;
    const CLI::App* HelpCommand = nullptr;
};

} // namespace

bool TakesOption(const TCommand& command, const TOption& option) {
    const std::string options = std::string(" ") + command.Options + " ";
    return options.find(" " + LongName(option) + " ") != std::string::npos;
}

const TCommand* FindCommand(const std::string& name) {
    for (const TCommand& command : Commands()) {
        if (name == command.Name) {
            return &command;
        }
    }
    return nullptr;
}

TParsedLine ParseCommandLine(const std::vector<std::string>& args) {
    TParser parser;
    return parser.Parse(args);
}

} // namespace qvcli
