// The commands of qvagg, one row each: adding a command is adding a row here and its function
// in Commands.cpp; adding an option is one registration in its row's AddOptions.
#include "cli/CommandLine.h"

#include <array>

namespace qvcli {

namespace {

constexpr TOperandCount ArchiveOnly{};
constexpr TOperandCount AnyNames{0, -1};
constexpr TOperandCount WavFiles{1, -1, "needs at least one WAV file"};

const std::array<TCommand, 6> Table{{
    {"list", "list ARCHIVE", "entry names, one per line, in directory order", ArchiveOnly, nullptr,
     [](const TCommandLine& line, TReporting report) { return ListEntries(line.Archive, report); }},
    {"extract", "extract ARCHIVE [--to DIR] [NAME...]",
     "the named entries (all when none is named) as\n"
     "DIR/NAME; DIR defaults to the archive's folder",
     AnyNames, [](TOptions& options) { options.Value("--to", "a folder", &TCommandLine::To); },
     [](const TCommandLine& line, TReporting report) {
         return ExtractEntries(line.Archive, line.To, line.Rest, report);
     }},
    {"repack", "repack ARCHIVE",
     "writes the archive anew from its own entries\n"
     "through the work folder QVtmp beside it",
     ArchiveOnly, nullptr,
     [](const TCommandLine& line, TReporting report) {
         return RepackArchive(line.Archive, report);
     }},
    {"verify", "verify ARCHIVE", "checks the directory and every entry's stream", ArchiveOnly,
     nullptr,
     [](const TCommandLine& line, TReporting report) {
         return VerifyArchive(line.Archive, report);
     }},
    {"replace", "replace ARCHIVE WAV...", "each WAV file replaces the entry of the same name",
     WavFiles, nullptr,
     [](const TCommandLine& line, TReporting report) {
         return ReplaceEntries(line.Archive, line.Rest, report);
     }},
    {"add", "add ARCHIVE WAV...",
     "each WAV file not yet in the archive becomes a\n"
     "new entry, merged into name order",
     WavFiles, nullptr,
     [](const TCommandLine& line, TReporting report) {
         return AddEntries(line.Archive, line.Rest, report);
     }},
}};

} // namespace

std::span<const TCommand> Commands() {
    return Table;
}

} // namespace qvcli
