// The commands and options of qvagg, one row each: adding a command is adding a row here and its
// function in Commands.cpp; adding an option is a row of the option table and its long name in
// the rows of the commands that take it.
#include "cli/CommandLine.h"
#include "cli/ListDetails.h"
#include "cli/ModCommands.h"
#include "platform/CommandArguments.h"
#include "workflows/SoundFileNames.h"

#include <array>
#include <string>

namespace qvcli {

namespace {

// The bounds count the operands after the archive, so the defaults 0 and 0 mean the archive alone.
// For "repack a.agg b", CheckOperandCount has two operands, a rest of 1, and 1 > 0 gives "repack
// takes only the archive". TooFew stays empty because the rest cannot fall below 0.
constexpr TOperandCount ArchiveOnly{};
// Most -1 switches the upper check off and Least 0 can't be undercut, so neither message is
// reachable and none is given. The command may then get an empty Rest, which its help describes as
// all entries.
constexpr TOperandCount AnyNames{0, -1};
constexpr TOperandCount WavFiles{1, -1, "needs at least one WAV file"};
constexpr TOperandCount EntryNames{1, -1, "needs at least one entry name"};
// Exactly two: the function of rename indexes Rest[0] and Rest[1] without a check of its own and
// relies on these bounds. One name or three is the same mistake to the user, hence the same words
// for both messages.
constexpr TOperandCount OldAndNew{2, 2, "needs the old and the new name",
                                  "needs the old and the new name"};
// Same bounds as AnyNames, but for files: create may be given none and then writes an archive
// without entries.
constexpr TOperandCount AnyWavFiles{0, -1};
constexpr TOperandCount NewArchive{1, 1, "needs the old and the new archive",
                                   "needs the old and the new archive"};
// The single operand is what lets apply take Rest.front() as the folder without looking whether
// Rest is empty.
constexpr TOperandCount ModFolder{1, 1, "needs the mod folder",
                                  "takes the archive and the mod folder"};

using L = TCommandLine;

// The help's words for the sound files that are converted, from the one list of them.
const std::string SoundKinds = qv::SoundFileKinds(", ", " and ");
// These strings are built before main, from top to bottom within this file. Each must stand below
// the strings it is made of and above the tables, which keep only its c_str().
const std::string AnySoundFile = "WAV, " + qv::SoundFileKinds(", ", ", ");
// The option table holds a pointer into this string, not a copy. It therefore has to stay const
// and at namespace scope: a changed or shorter-lived string would leave the row's help text
// dangling.
const std::string ConvertHelp = "convert such files to the entry's format instead (" + SoundKinds +
                                " files too: door.flac replaces door.wav)";
const std::string FormatHelp = "convert each new entry's file (" + AnySoundFile +
                               ") to this format (TAG pcm, ima or ms); without it or "
                               "--format-like, sound files other than WAV are refused";
// Neighbouring literals are joined by the compiler, while a string variable needs a + on each
// side. When rewording, keep the + next to SoundKinds and the space at the end of each piece, or
// words run together in the help.
const std::string ReplaceHelp =
    "Each WAV file replaces the entry of the same name. A file whose sound format (tag, "
    "channels, rate, bits) differs from the entry's, or that is no WAV where the entry is one, "
    "gets the warning line \"Format differs NAME: OLD -> NEW\"; --strict refuses such files, "
    "--convert converts them to the entry's format (" +
    SoundKinds + " files too: door.flac replaces door.wav).";
const std::string AddHelp =
    "Each WAV file not yet in the archive becomes a new entry, merged into name order. With "
    "--format or --format-like each file (" +
    AnySoundFile +
    ") is converted to that format; without, sound files other than WAV are refused, and any "
    "other file that is no WAV file gets the warning line \"Not a WAV file NAME\" (--strict "
    "refuses it).";
// Serves as the Description of apply, which is run-on text; the manifest's line-by-line layout is
// kept apart in ModNotes, because Notes are printed as they stand.
const std::string ApplyHelp =
    "Carries out the manifest DIR/mod.txt in one rewrite: changed entries replaced, added ones "
    "added in name order, removed ones removed, renames done. An entry whose bytes are neither "
    "the mod's base nor its new bytes is a conflict (\"Conflict NAME\") and nothing is written, "
    "unless --force; an entry already as the mod wants it counts as done. --reverse takes the "
    "mod off with the base in DIR/base/. A folder without mod.txt applies its WAV files as "
    "update does (with --convert, its " +
    SoundKinds +
    " files too; --match-loudness as update takes it). --dry-run writes the plan to "
    "standard output.";

// The manifest's format and a worked example, in the help of apply.
constexpr const char* ModNotes =
    "The manifest DIR/mod.txt (plain text; diff --export writes it):\n"
    "  qvagg mod 1                                       the version line\n"
    "  change NAME BASE-SIZE BASE-SHA256 SIZE SHA256     new bytes in DIR/NAME\n"
    "  add NAME SIZE SHA256 TIME-STAMP                   a new entry, DIR/NAME\n"
    "  remove NAME BASE-SIZE BASE-SHA256 TIME-STAMP FOLLOWS\n"
    "  rename NAME NEW-NAME SIZE SHA256\n"
    "\n"
    "One change a line, fields parted by one space; lines starting with # are left\n"
    "out. Sizes are in bytes, SHA-256 digests in 64 lowercase hex digits, a time\n"
    "stamp in seconds since 1970; FOLLOWS is the base entry before a removed one (-\n"
    "when it was the first), where --reverse puts it back. In a name, each byte that\n"
    "is no printable ASCII, the space and the backslash are written \\xHH (a name\n"
    "that is just - as \\x2d). --with-base keeps the base entries of changed and\n"
    "removed names as DIR/base/NAME.\n"
    "\n"
    "Example: make a mod of two archives, apply it to a third, take it off:\n"
    "  qvagg diff --export mymod --with-base game.agg modded.agg\n"
    "  qvagg apply other.agg mymod\n"
    "  qvagg apply --reverse other.agg mymod\n";

// No command lists these in its Options, so TakesOption is false for them, and Store lets them
// pass through IsCommon instead. Store also looks up "--quiet" and "--verbose" by these long names
// to let the last one given win; with a name changed only here, that flag would always end up
// false.
const std::array<TOption, 4> Common{{
    {"-q,--quiet", nullptr, "", "no log lines; messages still go to standard error", &L::Quiet,
     nullptr},
    {"-v,--verbose", nullptr, "",
     "a log line for each step on standard error (the default; at a terminal, a progress line "
     "instead)",
     &L::Verbose, nullptr},
    {"-h,--help", nullptr, "", "show the help of the command, or of all commands", &L::Help,
     nullptr},
    {"--version", nullptr, "", "show the version", &L::Version, nullptr},
}};

// In each row Value and Text are set together, or else Flag alone: Value tells the parser to take
// the next word, and Store writes through Flag when it is set and through Text otherwise. The long
// name comes last in Names, since LongName takes what follows the last comma. The array size must
// equal the number of rows, as a missing row would be filled with null names that the parser
// reads. Needs completes the usage error: a closing "-T" gives "--files-from needs a file".
const std::array<TOption, 24> Table{{
    {"-0,--null", nullptr, "",
     "each name ended by a NUL byte instead of a line end: the names that list writes, and "
     "those that -T reads; diff ends its letter and each name so",
     &L::Null, nullptr},
    {"-T,--files-from", "FILE", "a file",
     "more operands (entry names or WAV files) from FILE, one a line (with --null each ended "
     "by a NUL byte); - reads standard input. The whole list is one command: one rewrite",
     nullptr, &L::FilesFrom},
    {"--glob", nullptr, "",
     "NAME operands are shell patterns (* ? [...]) matched against the entry names; a pattern "
     "that matches none is reported as a name not found",
     &L::Glob, nullptr},
    {"--ignore-case", nullptr, "",
     "NAME operands (and --glob patterns) match entry names in any case", &L::IgnoreCase, nullptr},
    {"--long", nullptr, "",
     "one line per entry: size, time stamp (local time, - when none), sound format, peak level "
     "(dBFS), integrated loudness (LUFS, EBU R128), name",
     &L::Long, nullptr},
    {"--json", nullptr, "",
     "an array (version 1 of this output) of one object per entry: name, size, time_stamp, "
     "time, offset, wav, format_tag, extensible, channels, sample_rate, bits_per_sample, "
     "seconds, format, decoded, peak_dbfs, loudness_lufs, true_peak_dbtp, decode_problem, "
     "problem (levels are null for silence, and for an entry that did not decode, which has "
     "decoded false and the reason in decode_problem); a name that is not UTF-8 has U+FFFD for "
     "each bad byte "
     "in name "
     "and its exact bytes in name_bytes. diff: one object per difference: status, name, "
     "new_name (of a rename), with name_bytes and new_name_bytes for names that are not UTF-8",
     &L::Json, nullptr},
    {"--to", "DIR", "a folder",
     "the folder the entries are written to; the archive's folder "
     "when not given",
     nullptr, &L::To},
    {"-O,--to-stdout", nullptr, "",
     "write the bytes of the one named entry to standard output (not to a terminal); --to - "
     "does the same",
     &L::ToStandardOutput, nullptr},
    {"--strict", nullptr, "",
     "refuse a file whose sound format (tag, channels, rate, bits) differs from the entry's, "
     "one that is no WAV where the entry is one, and a new entry's file that is no WAV file "
     "(exit status 1)",
     &L::Strict, nullptr},
    {"--convert", nullptr, "", ConvertHelp.c_str(), &L::Convert, nullptr},
    {"--format", "RATE:BITS:CHANNELS[:TAG]", "RATE:BITS:CHANNELS[:TAG]", FormatHelp.c_str(),
     nullptr, &L::Format},
    {"--format-like", "NAME", "an entry name",
     "convert each new entry's file to the format of the entry NAME", nullptr, &L::FormatLike},
    {"--match-loudness", nullptr, "",
     "with --convert: convert every replacement to its entry's format with the entry's "
     "integrated loudness (EBU R128), its true peak at or below -1 dBTP",
     &L::MatchLoudness, nullptr},
    {"--loudness", "LUFS", "a loudness in LUFS",
     "with --format or --format-like: convert each new entry's file to this integrated "
     "loudness (EBU R128), its true peak at or below -1 dBTP",
     nullptr, &L::Loudness},
    {"--dry-run", nullptr, "",
     "tell on standard output what would be replaced, added, removed or renamed (and on "
     "standard error what would be refused); change nothing",
     &L::DryRun, nullptr},
    {"--no-backup", nullptr, "",
     "don't keep the replaced archive as ARCHIVE.bak (a hard link: one more file of the "
     "archive's size on the disk)",
     &L::NoBackup, nullptr},
    {"--work-folder", nullptr, "",
     "work through the folder QVtmp beside the archive, as the editor does", &L::WorkFolder,
     nullptr},
    {"--index", "N", "an entry number",
     "only the N-th entry in directory order (from 1), which must bear the one name given", nullptr,
     &L::Index},
    {"--like", "OTHER", "an archive", "header words and directory chunk sizes taken from OTHER",
     nullptr, &L::Like},
    {"--force", nullptr, "",
     "create: replace a file that stands at ARCHIVE; apply: carry out the rest when entries "
     "conflict, leaving those as they are",
     &L::Force, nullptr},
    {"--times", nullptr, "", "entries that differ only in their time stamps too (T NAME)",
     &L::Times, nullptr},
    {"--export", "DIR", "a folder",
     "write the mod folder DIR: each added or changed entry of NEW as DIR/NAME, and the "
     "manifest DIR/mod.txt",
     nullptr, &L::Export},
    {"--with-base", nullptr, "",
     "--export keeps the entries of OLD that the mod changes or removes in DIR/base/, so that "
     "apply --reverse can take it off",
     &L::WithBase, nullptr},
    {"--reverse", nullptr, "",
     "take the mod off: the base comes back from DIR/base/, added entries go, renames are undone",
     &L::Reverse, nullptr},
}};

// The options of the commands that rewrite the archive.
#define QV_EDIT_OPTIONS "--dry-run --no-backup --work-folder"

// TakesOption looks for the long name with a space on both sides, so "--format-like" alone does
// not admit "--format". Names must be parted by single spaces, also before QV_EDIT_OPTIONS:
// without the space after "--null" the literals would join to "--null--dry-run" and both options
// would be unknown. Store refuses options outside a row's list, so Run finds their fields at the
// defaults. The parser tests the names list, extract, verify and update literally, so renaming one
// of these rows means changing those tests too. As with the options, the array size must match the
// rows.
const std::array<TCommand, 13> Rows{{
    {"list", "list ARCHIVE [NAME...]", "entry names, one per line, in directory order",
     "Writes the entry names (of the named entries, all when none is named) to standard output, "
     "one per line, in directory order.",
     AnyNames, "--null --long --json --files-from --glob --ignore-case",
     [](const TCommandLine& line, TReporting report) {
         // Comes before both ways of listing, since JSON is written by ListDetails and NUL-ended
         // names by ListEntries. Null is one flag for both directions: "list -0 -T names a.agg"
         // reads names ended by NUL and writes them so too.
         if (line.Null || line.Json) {
             qv::WriteOutputAsBytes(); // read by programs, byte for byte
         }
         // Store has already refused more than one of --null, --long and --json. Null is therefore
         // false in this branch and need not be passed on, and the choice of style can test Json
         // alone.
         if (line.Long || line.Json) {
             return ListDetails(line.Archive, line.Rest,
                                line.Json ? EDetailStyle::Json : EDetailStyle::Long, report,
                                line.Match());
         }
         return ListEntries(line.Archive, line.Rest, line.Null, report, line.Match());
     }},
    {"extract", "extract ARCHIVE [NAME...]", "the named entries (all when none is named) as files",
     "Writes the named entries (all of them when none is named) as DIR/NAME; DIR is the "
     "archive's folder unless --to gives another.",
     AnyNames, "--to --to-stdout --files-from --null --glob --ignore-case",
     [](const TCommandLine& line, TReporting report) {
         // "--to -" arrives here as well: the parser clears To and sets ToStandardOutput. It has
         // also made sure that Rest holds exactly one name, so front() is valid, though with
         // --glob that one name is a pattern.
         if (line.ToStandardOutput) {
             return ExtractToStandardOutput(line.Archive, line.Rest.front(), report, line.Match());
         }
         // To without a value means that no --to was given, and the archive's folder is used. An
         // empty "--to" never gets this far, because the parser reports it as a usage error.
         return ExtractEntries(line.Archive, line.To, line.Rest, report, line.Match());
     }},
    {"repack", "repack ARCHIVE", "writes the archive anew from its own entries",
     "Writes the archive anew from its own entries.", ArchiveOnly, "--no-backup --work-folder",
     [](const TCommandLine& line, TReporting report) {
         // The row does not take --dry-run, so in the options from Edit() DryRun is always false
         // here; only the backup and the road can vary.
         return RepackArchive(line.Archive, report, line.Edit());
     }},
    {"verify", "verify ARCHIVE", "checks the directory and every entry's stream",
     "Checks the directory and every entry's data stream, and reports each problem.", ArchiveOnly,
     "",
     [](const TCommandLine& line, TReporting report) {
         // Archive may be "-" for standard input, which the parser admits for list, extract and
         // verify only.
         return VerifyArchive(line.Archive, report);
     }},
    {"replace", "replace ARCHIVE WAV...", "each WAV file replaces the entry of its name",
     ReplaceHelp.c_str(), WavFiles,
     "--strict --convert --match-loudness --files-from --null " QV_EDIT_OPTIONS,
     [](const TCommandLine& line, TReporting report) {
         // Strict and Convert are never both true, as Store refuses the pair. --match-loudness
         // travels inside Edit(), and the parser accepts it only together with --convert.
         return ReplaceEntries(line.Archive, line.Rest, line.Strict, report, line.Edit(),
                               line.Convert);
     }},
    {"add", "add ARCHIVE WAV...", "each WAV file not yet in it becomes a new entry",
     AddHelp.c_str(), WavFiles,
     "--strict --format --format-like --loudness --files-from --null " QV_EDIT_OPTIONS,
     [](const TCommandLine& line, TReporting report) {
         // Format and FormatLike go on as the text that was typed. The loudness goes through
         // Edit() as a number already checked: "--loudness -23" becomes -23.0, while 3 or -71 is
         // refused in the parser, as is --loudness without one of the two format options.
         return AddEntries(line.Archive, line.Rest, line.Strict, report, line.Edit(), line.Format,
                           line.FormatLike);
     }},
    {"update", "update ARCHIVE WAV...", "each WAV file replaces its entry or is added",
     "Each WAV file replaces the entry of its name, as by replace (with its format check), or "
     "when there is none becomes a new entry, as by add: all in one rewrite. --strict refuses "
     "what replace --strict and add --strict refuse. --convert converts a replacement to its "
     "entry's format as replace --convert does (door.flac replaces door.wav) and, with "
     "--format or --format-like, each new entry's file to that format; without them new "
     "entries are added as add adds them.",
     WavFiles,
     "--strict --convert --match-loudness --format --format-like --loudness --files-from "
     "--null " QV_EDIT_OPTIONS,
     [](const TCommandLine& line, TReporting report) {
         // Convert concerns the replacements, Format and FormatLike the new entries. For update
         // the parser demands --convert with either format option, and since --convert excludes
         // --strict, a strict update can't name a format; add can.
         return UpdateEntries(line.Archive, line.Rest, line.Strict, report, line.Edit(),
                              line.Convert, line.Format, line.FormatLike);
     }},
    {"remove", "remove ARCHIVE NAME...", "the named entries leave the archive",
     "Every entry of the names leaves the archive; with --index N only the N-th entry, which "
     "must bear the one NAME.",
     EntryNames, "--index --files-from --null --glob --ignore-case " QV_EDIT_OPTIONS,
     [](const TCommandLine& line, TReporting report) {
         // Index is still the text typed after --index, and the parser neither reads it as a
         // number nor limits Rest to one name when it is given. Both checks are left to
         // RemoveEntries.
         return RemoveEntries(line.Archive, line.Rest, line.Index, report, line.Edit(),
                              line.Match());
     }},
    {"rename", "rename ARCHIVE OLD NEW", "the entry OLD takes the name NEW",
     "The entry OLD takes the name NEW, keeping its place, data and time stamp; with --index N "
     "the N-th entry, which must bear the name OLD.",
     OldAndNew, "--index " QV_EDIT_OPTIONS,
     [](const TCommandLine& line, TReporting report) {
         // Rest[0] is the old name and Rest[1] the new one, guaranteed by OldAndNew. The row takes
         // neither --glob nor --ignore-case, so there is no Match() to pass.
         return RenameEntry(line.Archive, line.Rest[0], line.Rest[1], line.Index, report,
                            line.Edit());
     }},
    {"create", "create ARCHIVE [WAV...]", "a new archive holding the WAV files",
     "Writes a new archive holding the WAV files (or none), added in name order as by add, with "
     "its warning and --strict.",
     AnyWavFiles, "--like --force --strict --files-from --null " QV_EDIT_OPTIONS,
     [](const TCommandLine& line, TReporting report) {
         // Rest may be empty and Like without a value; both are ordinary calls. Strict stands
         // before Rest here, unlike in the calls for replace, add and update.
         return CreateArchive(line.Archive, line.Like, line.Force, line.Strict, line.Rest, report,
                              line.Edit());
     }},
    {"undo", "undo ARCHIVE", "puts ARCHIVE.bak back in place of the archive",
     "Puts ARCHIVE.bak back in place of the archive and keeps the undone version as "
     "ARCHIVE.bak.",
     ArchiveOnly, "",
     [](const TCommandLine& line, TReporting report) { return UndoChange(line.Archive, report); }},
    {"diff", "diff OLD NEW", "the entries that differ between two archives",
     "Writes one line per difference of the archives OLD and NEW to standard output: \"A NAME\" "
     "only in NEW, \"D NAME\" only in OLD, \"M NAME\" other bytes, \"R OLD -> NEW\" an entry only "
     "in "
     "OLD and one only in NEW with the same bytes, and with --times \"T NAME\" the same bytes at "
     "another time stamp; first OLD's in its directory order, then NEW's added entries. With -0 "
     "the letter and each name are ended by a NUL byte. Entries of different sizes are told "
     "apart without reading them. Exit status 0 when the archives hold the same entries, 1 when "
     "they differ, 2 on trouble (a damaged entry is named). --export DIR writes the mod of the "
     "differences (exit status 0 when it was written).",
     NewArchive, "--json --null --times --export --with-base",
     [](const TCommandLine& line, TReporting report) {
         // Archive is OLD and Rest.front() is NEW. The braces fill the options by position, and
         // four of the five are flags, so two swapped ones would still compile. The true after
         // this function sets DiffStatus: the result then means "no difference found" and leads to
         // exit status 0, 1 or 2.
         return DiffCommand(line.Archive, line.Rest.front(),
                            {line.Json, line.Null, line.Times, line.Export, line.WithBase}, report);
     },
     true},
    {"apply", "apply ARCHIVE DIR", "carries out the mod folder DIR, or takes it off",
     ApplyHelp.c_str(), ModFolder,
     "--reverse --force --convert --match-loudness --dry-run --no-backup",
     [](const TCommandLine& line, TReporting report) {
         // The three flags in braces go by position, as for diff. Dry run, backup and loudness
         // matching come through Edit(), and as the row does not take --work-folder, its road is
         // always ERoad::Direct.
         return ApplyCommand(line.Archive, line.Rest.front(),
                             {line.Reverse, line.Force, line.Convert}, report, line.Edit());
     },
     false, ModNotes},
}};

#undef QV_EDIT_OPTIONS

} // namespace

// The rows live as long as the process, so FindCommand can return a pointer to one and TParsedLine
// can keep it after the parser is gone. Some texts are filled in before main, so static
// initialisers of other files must not read the tables.
std::span<const TCommand> Commands() {
    return Rows;
}

// The parser registers each of these rows on the whole line, and again on each command that takes
// it, keeping the row's address in between.
std::span<const TOption> Options() {
    return Table;
}

// IsCommon compares addresses, not names, so this has to return the same array on every call; a
// copy would make -h or -q unknown to every command.
std::span<const TOption> CommonOptions() {
    return Common;
}

} // namespace qvcli
