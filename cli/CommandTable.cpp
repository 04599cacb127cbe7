// The commands of qvagg, one row each: adding a command is adding a row here and its function
// in Commands.cpp; adding an option is one registration in its row's AddOptions.
#include "cli/CommandLine.h"
#include "cli/ListDetails.h"
#include "platform/CommandArguments.h"

#include <array>

namespace qvcli {

namespace {

constexpr TOperandCount ArchiveOnly{};
constexpr TOperandCount AnyNames{0, -1};
constexpr TOperandCount WavFiles{1, -1, "needs at least one WAV file"};
constexpr TOperandCount EntryNames{1, -1, "needs at least one entry name"};
constexpr TOperandCount OldAndNew{2, 2, "needs the old and the new name",
                                  "needs the old and the new name"};
constexpr TOperandCount AnyWavFiles{0, -1};

void WorkFolderFlag(TOptions& options) {
    options.Flag(WorkFolderOption, &TCommandLine::WorkFolder);
}

void BackupOption(TOptions& options) {
    options.Flag("--no-backup", &TCommandLine::NoBackup);
    WorkFolderFlag(options);
}

// The options of a command that rewrites the archive from what it is given.
void EditOptions(TOptions& options) {
    BackupOption(options);
    options.Flag("--dry-run", &TCommandLine::DryRun);
}

// The options of a command that names entries, where a name may stand twice in the archive.
void EntryPlaceOptions(TOptions& options) {
    EditOptions(options);
    options.Value("--index", "an entry number", &TCommandLine::Index);
}

void CreateOptions(TOptions& options) {
    EditOptions(options);
    options.Value("--like", "an archive", &TCommandLine::Like);
    options.Flag("--force", &TCommandLine::Force);
}

const std::array<TCommand, 10> Table{{
    {"list", "list ARCHIVE [-0 | --long | --json]",
     "entry names, one per line, in directory order;\n"
     "-0, --null: each name ended by a NUL byte instead;\n"
     "--long: one line per entry: size, time stamp\n"
     "(local time, - when none), sound format, peak\n"
     "level (dBFS), name;\n"
     "--json: an array of one object per entry: name,\n"
     "size, time_stamp, time, offset, wav, format_tag,\n"
     "extensible, channels, sample_rate,\n"
     "bits_per_sample, seconds, format, peak_dbfs,\n"
     "problem; a name that is not UTF-8 has U+FFFD for\n"
     "each bad byte in name and its exact bytes in\n"
     "name_bytes",
     ArchiveOnly,
     [](TOptions& options) {
         options.Flag("-0,--null", &TCommandLine::Null);
         options.Flag("--long", &TCommandLine::Long);
         options.Flag("--json", &TCommandLine::Json);
         options.Excludes("--long", "--json");
         options.Excludes("-0,--null", "--long");
         options.Excludes("-0,--null", "--json");
     },
     [](const TCommandLine& line, TReporting report) {
         if (line.Null || line.Json) {
             qv::WriteOutputAsBytes(); // read by programs, byte for byte
         }
         if (line.Long || line.Json) {
             return ListDetails(line.Archive, line.Json ? EDetailStyle::Json : EDetailStyle::Long,
                                report);
         }
         return ListEntries(line.Archive, line.Null, report);
     }},
    {"extract", "extract ARCHIVE [--to DIR] [NAME...]",
     "the named entries (all when none is named) as\n"
     "DIR/NAME; DIR defaults to the archive's folder",
     AnyNames, [](TOptions& options) { options.Value("--to", "a folder", &TCommandLine::To); },
     [](const TCommandLine& line, TReporting report) {
         return ExtractEntries(line.Archive, line.To, line.Rest, report);
     }},
    {"repack", "repack ARCHIVE", "writes the archive anew from its own entries", ArchiveOnly,
     BackupOption,
     [](const TCommandLine& line, TReporting report) {
         return RepackArchive(line.Archive, report, line.Edit());
     }},
    {"verify", "verify ARCHIVE", "checks the directory and every entry's stream", ArchiveOnly,
     nullptr,
     [](const TCommandLine& line, TReporting report) {
         return VerifyArchive(line.Archive, report);
     }},
    {"replace", "replace ARCHIVE [--strict|--convert] WAV...",
     "each WAV file replaces the entry of the same name;\n"
     "a file whose sound format (tag, channels, rate,\n"
     "bits) differs from the entry's, or that is no\n"
     "WAV where the entry is one, gets the warning\n"
     "line \"Format differs NAME: OLD -> NEW\"; --strict\n"
     "refuses such files (exit status 1); --convert\n"
     "converts them to the entry's format (FLAC, Ogg,\n"
     "Opus and MP3 files too: door.flac replaces\n"
     "door.wav)",
     WavFiles,
     [](TOptions& options) {
         EditOptions(options);
         options.Flag("--strict", &TCommandLine::Strict);
         options.Flag("--convert", &TCommandLine::Convert);
         options.Excludes("--convert", "--strict");
     },
     [](const TCommandLine& line, TReporting report) {
         return ReplaceEntries(line.Archive, line.Rest, line.Strict, report, line.Edit(),
                               line.Convert);
     }},
    {"add", "add ARCHIVE [--format RATE:BITS:CHANNELS[:TAG]|--format-like NAME] WAV...",
     "each WAV file not yet in the archive becomes a\n"
     "new entry, merged into name order; with --format\n"
     "(TAG pcm, ima or ms) or --format-like (the format\n"
     "of entry NAME) each file (WAV, FLAC, Ogg, Opus,\n"
     "MP3) is converted to it; without, other sound\n"
     "files than WAV are refused",
     WavFiles,
     [](TOptions& options) {
         EditOptions(options);
         options.Value("--format", "RATE:BITS:CHANNELS[:TAG]", &TCommandLine::Format);
         options.Value("--format-like", "an entry name", &TCommandLine::FormatLike);
     },
     [](const TCommandLine& line, TReporting report) {
         return AddEntries(line.Archive, line.Rest, report, line.Edit(), line.Format,
                           line.FormatLike);
     }},
    {"remove", "remove ARCHIVE [--index N] NAME...",
     "every entry of the names leaves the archive;\n"
     "--index N: only the N-th entry (as list numbers\n"
     "them), which must bear the one NAME",
     EntryNames, EntryPlaceOptions,
     [](const TCommandLine& line, TReporting report) {
         return RemoveEntries(line.Archive, line.Rest, line.Index, report, line.Edit());
     }},
    {"rename", "rename ARCHIVE [--index N] OLD NEW",
     "the entry OLD takes the name NEW, keeping its\n"
     "place, data and time stamp; --index N: the N-th\n"
     "entry, which must bear the name OLD",
     OldAndNew, EntryPlaceOptions,
     [](const TCommandLine& line, TReporting report) {
         return RenameEntry(line.Archive, line.Rest[0], line.Rest[1], line.Index, report,
                            line.Edit());
     }},
    {"create", "create ARCHIVE [--like OTHER] [--force] [WAV...]",
     "a new archive holding the WAV files (or none),\n"
     "added in name order as by add",
     AnyWavFiles, CreateOptions,
     [](const TCommandLine& line, TReporting report) {
         return CreateArchive(line.Archive, line.Like, line.Force, line.Rest, report, line.Edit());
     }},
    {"undo", "undo ARCHIVE",
     "puts ARCHIVE.bak back in place of the archive\n"
     "and keeps the undone version as ARCHIVE.bak",
     ArchiveOnly, nullptr,
     [](const TCommandLine& line, TReporting report) { return UndoChange(line.Archive, report); }},
}};

} // namespace

std::span<const TCommand> Commands() {
    return Table;
}

} // namespace qvcli
