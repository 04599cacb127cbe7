// The help texts of qvagg, written from the command and option tables and wrapped at 80
// columns. The manual page and the bash completion read them.
#include "cli/CommandLine.h"

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace qvcli {

namespace {

constexpr std::size_t Width = 80;
// Where the text beside a command or an option starts, at most.
constexpr std::size_t WidestTerm = 30;

// The paragraphs after the commands and options, each wrapped.
constexpr const char* Closing[] = {
    "'qvagg help COMMAND' (or 'qvagg COMMAND --help') shows the options of a command. Options "
    "may stand before or after the command word. -- ends the options: what follows is an "
    "operand even when it starts with '-'.",
    "Names are bytes: they are printed as stored, but to a terminal with control characters "
    "escaped. Log lines and messages go to standard error; -q leaves out the log lines. At a "
    "terminal a progress line at the foot stands for the step lines, which -v shows too.",
    "SIGINT or SIGTERM stops a command before its new archive replaces the old one "
    "(\"Cancelled\" in the log, the archive as it was, nothing left behind), and qvagg then "
    "ends by that signal; after that moment the command finishes. Exit status: 0 when "
    "everything asked was done, 1 when a problem was reported, 2 for a usage error.",
};

// The words of text as lines of at most Width columns, each after indent spaces; the first
// line goes on from a term of firstColumn columns already written.
std::string Wrapped(std::string_view text, std::size_t indent, std::size_t firstColumn) {
    std::string out;
    std::size_t column = firstColumn;
    bool lineEmpty = true;
    while (!text.empty()) {
        const std::size_t space = text.find(' ');
        const std::string_view word = text.substr(0, space);
        text.remove_prefix(space == std::string_view::npos ? text.size() : space + 1);
        if (word.empty()) {
            continue;
        }
        if (!lineEmpty && column + 1 + word.size() > Width) {
            out += '\n';
            column = 0;
            lineEmpty = true;
        }
        if (column < indent) {
            out.append(indent - column, ' ');
            column = indent;
        } else if (!lineEmpty) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineEmpty = false;
    }
    return out + "\n";
}

struct TItem {
    std::string Term;
    std::string Text;
};

// "  term    text" lines, the texts in one column; a term too wide for it has a line of its own.
std::string Items(const std::vector<TItem>& items) {
    std::size_t column = 0;
    for (const TItem& item : items) {
        if (item.Term.size() + 4 <= WidestTerm) {
            column = std::max(column, item.Term.size() + 4);
        }
    }
    std::string out;
    for (const TItem& item : items) {
        const std::string term = "  " + item.Term;
        if (term.size() + 2 > column) {
            out += term + "\n";
            out += Wrapped(item.Text, column, 0);
        } else {
            out += term + Wrapped(item.Text, column, term.size());
        }
    }
    return out;
}

// "-T, --files-from FILE" of the row "-T,--files-from".
std::string OptionTerm(const TOption& option) {
    std::string term;
    std::string_view names = option.Names;
    while (!names.empty()) {
        const std::size_t comma = names.find(',');
        term += term.empty() ? "" : ", ";
        term += names.substr(0, comma);
        names.remove_prefix(comma == std::string_view::npos ? names.size() : comma + 1);
    }
    return option.Value == nullptr ? term : term + " " + option.Value;
}

std::vector<TItem> OptionItems(std::span<const TOption> options) {
    std::vector<TItem> items;
    for (const TOption& option : options) {
        items.push_back({OptionTerm(option), option.Help});
    }
    return items;
}

} // namespace

std::string UsageText() {
    std::string text = "Usage: qvagg [OPTION...] COMMAND ARCHIVE [ARGUMENT...]\n"
                       "       qvagg help [COMMAND]\n"
                       "\n"
                       "Commands:\n";
    std::vector<TItem> commands;
    for (const TCommand& command : Commands()) {
        commands.push_back({command.Synopsis, command.Summary});
    }
    text += Items(commands);
    text += "\nOptions of every command:\n";
    text += Items(OptionItems(CommonOptions()));
    for (const char* paragraph : Closing) {
        text += "\n" + Wrapped(paragraph, 0, 0);
    }
    return text;
}

std::string CommandHelp(const TCommand& command) {
    std::string synopsis = command.Synopsis;
    const std::size_t archive = synopsis.find(" ARCHIVE");
    synopsis.insert(archive == std::string::npos ? synopsis.size() : archive, " [OPTION...]");
    std::string text = "Usage: qvagg " + synopsis + "\n\n";
    text += Wrapped(command.Description, 0, 0);
    std::vector<TOption> rows;
    for (const TOption& option : Options()) {
        if (TakesOption(command, option)) {
            rows.push_back(option);
        }
    }
    if (!rows.empty()) {
        text += "\nOptions:\n" + Items(OptionItems(rows));
    }
    if (command.Notes != nullptr) {
        text += std::string("\n") + command.Notes;
    }
    text += "\nOptions of every command:\n" + Items(OptionItems(CommonOptions()));
    return text;
}

} // namespace qvcli
