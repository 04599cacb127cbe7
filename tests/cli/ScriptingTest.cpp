// qvagg as scripts drive it: the help of each command, options on either side of the command
// word, a quiet log, messages with the program's name and the system's reason, the end by the
// cancel signal in a shell loop, operands from a list or by pattern, update, extract to
// standard output, the warning for a new entry that is no WAV file, and C1 controls on a
// terminal.
#include "tests/cli/CliFixtures.h"
#include "tests/cli/QvaggRun.h"
#include "tests/support/WavFixtures.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <ostream>

namespace qvtest {
namespace {

namespace fs = std::filesystem;
using TStrings = std::vector<std::string>;

const char* const CommandNames[] = {"list",   "extract", "repack", "verify", "replace", "add",
                                    "update", "remove",  "rename", "create", "undo"};

std::size_t WidestLine(const std::string& text) {
    std::size_t widest = 0;
    for (const std::string& line : Lines(text)) {
        widest = std::max(widest, line.size());
    }
    return widest;
}

TEST(QvaggHelp, EachCommandHasItsOwnWithinEightyColumns) {
    const TQvaggResult all = RunQvagg({"--help"});
    EXPECT_EQ(all.Status, 0);
    EXPECT_LE(WidestLine(all.Out), 80u) << all.Out;
    EXPECT_EQ(RunQvagg({"help"}).Out, all.Out);
    for (const char* name : CommandNames) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(HasLine(all.Out, "  " + std::string(name) + " ARCHIVE") ||
                    all.Out.find("\n  " + std::string(name) + " ARCHIVE ") != std::string::npos)
            << all.Out;
        const TQvaggResult help = RunQvagg({"help", name});
        EXPECT_EQ(help.Status, 0);
        EXPECT_EQ(help.Err, "");
        EXPECT_EQ(help.Out.rfind("Usage: qvagg " + std::string(name) + " [OPTION...] ARCHIVE", 0),
                  0u)
            << help.Out;
        EXPECT_LE(WidestLine(help.Out), 80u) << help.Out;
        EXPECT_EQ(RunQvagg({name, "--help"}).Out, help.Out);
        EXPECT_EQ(RunQvagg({"-h", name}).Out, help.Out);
    }
    // A command's help names its own options and no other command's.
    const std::string list = RunQvagg({"help", "list"}).Out;
    EXPECT_NE(list.find("--json"), std::string::npos);
    EXPECT_EQ(list.find("--dry-run"), std::string::npos);
    EXPECT_EQ(list.find("--to"), std::string::npos);
    const TQvaggResult unknown = RunQvagg({"help", "frobnicate"});
    EXPECT_EQ(unknown.Status, 2);
    EXPECT_EQ(unknown.Out, "");
}

// Every option may stand before the command word or after it, with the same effect.
struct TEitherSideCase {
    const char* Label;
    TStrings Before; // the whole line with the option before the command; "ARCHIVE", "@WAV"
    TStrings After;
    int Status;
    bool Changes; // the archive is changed
};

void PrintTo(const TEitherSideCase& c, std::ostream* out) {
    *out << c.Label;
}

class QvaggOptionSide : public ::testing::TestWithParam<TEitherSideCase> {};

TEST_P(QvaggOptionSide, BeforeTheCommandWordAsAfterIt) {
    const TEitherSideCase& c = GetParam();
    std::vector<TQvaggResult> runs;
    for (const TStrings* words : {&c.Before, &c.After}) {
        TTempFolder folder;
        const std::string archive = folder.File("x.agg");
        const TBytes before = WorkedExample().WriteTo(archive).Bytes;
        WriteBytes(folder.File("a.wav"), MakeSound(WavKind("pcm16-stereo-44100")));
        TStrings args;
        for (const std::string& word : *words) {
            args.push_back(word == "ARCHIVE" ? archive
                           : word == "@WAV"  ? folder.File("a.wav")
                                             : word);
        }
        runs.push_back(RunQvagg(args));
        EXPECT_EQ(runs.back().Status, c.Status) << runs.back().Err;
        EXPECT_EQ(ReadBytes(archive) != before, c.Changes);
        EXPECT_EQ(fs::exists(archive + ".bak"), false) << "no backup was asked for";
    }
    // The same lines, but for the paths of the two folders.
    EXPECT_EQ(Lines(runs[0].Err).size(), Lines(runs[1].Err).size()) << runs[0].Err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QvaggOptionSide,
    ::testing::Values(TEitherSideCase{"DryRun",
                                      {"--dry-run", "remove", "ARCHIVE", "a.wav"},
                                      {"remove", "ARCHIVE", "a.wav", "--dry-run"},
                                      0,
                                      false},
                      TEitherSideCase{"NoBackup",
                                      {"--no-backup", "repack", "ARCHIVE"},
                                      {"repack", "--no-backup", "ARCHIVE"},
                                      0,
                                      false},
                      TEitherSideCase{"Strict",
                                      {"--strict", "--no-backup", "replace", "ARCHIVE", "@WAV"},
                                      {"replace", "ARCHIVE", "@WAV", "--no-backup", "--strict"},
                                      1,
                                      false},
                      TEitherSideCase{
                          "WorkFolderAndQuiet",
                          {"-q", "--work-folder", "--no-backup", "remove", "ARCHIVE", "a.wav"},
                          {"remove", "--work-folder", "ARCHIVE", "--no-backup", "a.wav", "-q"},
                          0,
                          true}),
    [](const auto& info) { return std::string(info.param.Label); });

// "--" ends the options after an option's value too: what follows are names, whatever they
// look like.
TEST(QvaggOptionSide, OptionsEndAfterAValue) {
    TTempFolder folder;
    const std::string archive = folder.File("x.agg");
    TArchiveBuilder builder = WorkedExample();
    builder.Add("-odd.wav", PatternBytes(30, 7));
    builder.WriteTo(archive);
    fs::create_directory(folder.File("out"));
    const TQvaggResult run =
        RunQvagg({"extract", archive, "--to", folder.File("out"), "--", "-odd.wav", "--to"});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(Lines(run.Err),
              (TStrings{Message("Entry not found --to"), "Creating -odd.wav", "Done"}));
    EXPECT_EQ(FolderListing(folder.File("out")), TStrings{"-odd.wav"});
}

TEST(QvaggOptionSide, AnOptionOfAnotherCommandIsUnknownOnEitherSide) {
    TTempFolder folder;
    WorkedExample().WriteTo(folder.File("x.agg"));
    for (const TStrings& args : {TStrings{"--dry-run", "list", folder.File("x.agg")},
                                 TStrings{"list", folder.File("x.agg"), "--dry-run"}}) {
        const TQvaggResult run = RunQvagg(args);
        EXPECT_EQ(run.Status, 2);
        EXPECT_TRUE(HasLine(run.Err, "qvagg: unknown option --dry-run")) << run.Err;
    }
}

// -q leaves out the log lines, not the messages; of -q and -v the last one holds.
TEST(QvaggQuiet, NoLogLinesButTheMessages) {
    struct TCase {
        TStrings Flags;
        bool Logs;
    };
    for (const TCase& c : {TCase{{"-q"}, false}, TCase{{"--quiet"}, false}, TCase{{}, true},
                           TCase{{"-q", "-v"}, true}, TCase{{"-v", "--quiet"}, false}}) {
        TTempFolder folder;
        const std::string archive = folder.File("x.agg");
        WorkedExample().WriteTo(archive);
        TStrings args{"remove", archive, "a.wav", "zz.wav"};
        args.insert(args.end(), c.Flags.begin(), c.Flags.end());
        const TQvaggResult run = RunQvagg(args);
        EXPECT_EQ(run.Status, 1);
        EXPECT_TRUE(HasLine(run.Err, Message("zz.wav is not found in agg file"))) << run.Err;
        EXPECT_EQ(HasLine(run.Err, "Writing agg headers"), c.Logs) << run.Err;
        EXPECT_EQ(Lines(run.Err).size() == 1, !c.Logs) << run.Err;
    }
}

TEST(QvaggMessages, AFailureOfTheSystemEndsWithItsReason) {
    TTempFolder folder;
    const std::string archive = folder.File("perm.agg");
    WorkedExample().WriteTo(archive);
    fs::permissions(archive, fs::perms::none);
    TQvaggLimits other;
    other.AsOtherUser = true;
    const TQvaggResult run = RunQvagg({"list", archive}, other);
    fs::permissions(archive, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, Message("Cannot open " + archive, "Permission denied") + "\n");
    // A message of the program's own has no reason after it.
    const TQvaggResult missing = RunQvagg({"remove", archive, "zz.wav"});
    EXPECT_EQ(missing.Err, Message("zz.wav is not found in agg file") + "\n");
}

// Ctrl+C in a shell loop over archives: qvagg cleans up and ends by the signal, so that the shell
// stops the loop instead of going on with the next archive.
TEST(QvaggCancel, AShellLoopStopsAtTheCancelledArchive) {
    TTempFolder folder;
    const std::string first = folder.File("1.agg");
    const std::string second = folder.File("2.agg");
    const TBytes firstBefore = WorkedExample().WriteTo(first).Bytes;
    const TBytes secondBefore = WorkedExample().WriteTo(second).Bytes;
    TQvaggLimits loop;
    loop.ShellScript = "for f in \"$@\"; do qvagg repack \"$f\"; done; echo went on";
    const TQvaggResult run =
        RunQvaggSignalledAt({first, second}, "Packing bb.wav", 1, SIGINT, loop);
    EXPECT_EQ(run.Signal, SIGINT) << run.Err;
    EXPECT_EQ(run.Out, "");
    EXPECT_EQ(Lines(run.Err).back(), "Cancelled") << run.Err;
    EXPECT_EQ(ReadBytes(first), firstBefore);
    EXPECT_EQ(ReadBytes(second), secondBefore);
    EXPECT_EQ(FolderListing(folder.Path().string()), (TStrings{"1.agg", "2.agg"}));
}

// A background job of a shell without job control starts with SIGINT ignored: Ctrl+C at the
// terminal is not for it, and it runs to its end.
TEST(QvaggCancel, SigintIgnoredAtStartStaysIgnored) {
    TTempFolder folder;
    const std::string archive = folder.File("x.agg");
    WorkedExample().WriteTo(archive);
    TQvaggLimits background;
    background.InterruptIgnored = true;
    const TQvaggResult run =
        RunQvaggSignalledAt({"repack", archive}, "Packing a.wav", 1, SIGINT, background);
    EXPECT_EQ(run.Signal, 0) << run.Err;
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_FALSE(HasLine(run.Err, "Cancelled")) << run.Err;
    EXPECT_EQ(FolderListing(folder.Path().string()), (TStrings{"x.agg", "x.agg.bak"}));
}

TEST(QvaggCancel, SigtermEndsItByTheSignalToo) {
    TTempFolder folder;
    const std::string archive = folder.File("x.agg");
    WorkedExample().WriteTo(archive);
    const TQvaggResult run = RunQvaggSignalledAt({"repack", archive}, "Packing a.wav", 1, SIGTERM);
    EXPECT_EQ(run.Signal, SIGTERM) << run.Err;
}

// Names from a list (-T), from a file or standard input, one a line or NUL-ended: one command,
// so one rewrite, and one undo takes it all back.
TEST(QvaggFilesFrom, ABatchIsOneRewrite) {
    struct TCase {
        const char* Label;
        std::string List;
        bool Nul;
        bool Piped;
    };
    const TCase cases[] = {{"Lines", "a.wav\n\nc d.wav\n", false, false},
                           {"CrLfLines", "a.wav\r\nc d.wav\r\n", false, false},
                           {"NulEnded", std::string("a.wav\0c d.wav", 13), true, false},
                           {"StandardInput", std::string("a.wav\0c d.wav\0", 14), true, true}};
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        TTempFolder folder;
        const std::string archive = folder.File("x.agg");
        TArchiveBuilder builder = WorkedExample();
        builder.Add("c d.wav", PatternBytes(50, 3));
        const TBytes before = builder.WriteTo(archive).Bytes;
        WriteBytes(folder.File("names"), TBytes(c.List.begin(), c.List.end()));
        TStrings args{"remove", archive, "-T", c.Piped ? "-" : folder.File("names")};
        if (c.Nul) {
            args.push_back("--null");
        }
        TQvaggLimits limits;
        if (c.Piped) {
            limits.ShellScript = "list=$1; shift; qvagg \"$@\" <\"$list\"";
            args.insert(args.begin(), folder.File("names"));
        }
        const TQvaggResult run = RunQvagg(args, limits);
        EXPECT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(RunQvagg({"list", archive}).Out, "bb.wav\n");
        int rewrites = 0;
        for (const std::string& line : Lines(run.Err)) {
            rewrites += line == "Writing agg headers" ? 1 : 0;
        }
        EXPECT_EQ(rewrites, 1) << run.Err;
        EXPECT_EQ(RunQvagg({"undo", archive}).Status, 0);
        EXPECT_EQ(ReadBytes(archive), before);
    }
    // list takes names from a list too.
    TTempFolder folder;
    WorkedExample().WriteTo(folder.File("x.agg"));
    WriteBytes(folder.File("names"), {'b', 'b', '.', 'w', 'a', 'v', '\n'});
    EXPECT_EQ(RunQvagg({"list", folder.File("x.agg"), "-T", folder.File("names")}).Out, "bb.wav\n");
    const TQvaggResult missing =
        RunQvagg({"remove", folder.File("x.agg"), "-T", folder.File("none")});
    EXPECT_EQ(missing.Status, 2);
    EXPECT_TRUE(HasLine(missing.Err,
                        Message("Cannot open " + folder.File("none"), "No such file or directory")))
        << missing.Err;
}

// A reader that closes the pipe early (`| head`) ends qvagg quietly: by SIGPIPE, or, where a
// parent has it ignored, on the failed write, with no message.
TEST(QvaggClosedPipe, EndsQuietlyWithSigpipeIgnored) {
    TTempFolder folder;
    TArchiveBuilder builder;
    for (int i = 0; i < 4000; ++i) {
        builder.Add("a_name_long_enough_to_fill_pipes_" + std::to_string(10000 + i) + ".wav",
                    PatternBytes(4));
    }
    builder.WriteTo(folder.File("x.agg"));
    for (const char* listing : {"--long", "-0"}) {
        SCOPED_TRACE(listing);
        TQvaggLimits limits;
        limits.ShellScript = "trap '' PIPE; qvagg list \"$1\" \"$2\" | head -c 10 >/dev/null; "
                             "exit ${PIPESTATUS[0]}";
        const TQvaggResult run = RunQvagg({listing, folder.File("x.agg")}, limits);
        EXPECT_EQ(run.Status, 1);
        EXPECT_EQ(run.Err, "");
    }
}

// --glob: NAME operands are shell patterns; a pattern that matches nothing is reported as a
// name that is not found, and the others still act.
TEST(QvaggGlob, PatternsPickEntriesAndOneThatMatchesNothingIsReported) {
    TTempFolder folder;
    const std::string archive = folder.File("x.agg");
    TArchiveBuilder builder;
    for (const char* name : {"hall.wav", "Hat.wav", "door1.wav", "door2.wav", "h*"}) {
        builder.Add(name, PatternBytes(40, 1));
    }
    builder.WriteTo(archive);
    fs::create_directory(folder.File("out"));
    const TQvaggResult extract =
        RunQvagg({"extract", "--glob", archive, "--to", folder.File("out"), "h*", "x?.wav"});
    EXPECT_EQ(extract.Status, 1);
    EXPECT_TRUE(HasLine(extract.Err, Message("Entry not found x?.wav"))) << extract.Err;
    EXPECT_EQ(FolderListing(folder.File("out")), (TStrings{"h*", "hall.wav"}));

    const TQvaggResult list = RunQvagg({"list", "--glob", archive, "d*", "x*", "door1.wav"});
    EXPECT_EQ(list.Status, 1);
    EXPECT_EQ(list.Out, "door1.wav\ndoor2.wav\n");
    EXPECT_EQ(list.Err, Message("Entry not found x*") + "\n");
    const TQvaggResult json = RunQvagg({"list", "--json", "--glob", archive, "[H]*"});
    EXPECT_NE(json.Out.find("\"Hat.wav\""), std::string::npos) << json.Out;
    EXPECT_EQ(json.Out.find("hall.wav"), std::string::npos) << json.Out;

    const TQvaggResult remove =
        RunQvagg({"remove", archive, "--glob", "--ignore-case", "--no-backup", "H*", "door[2]*"});
    EXPECT_EQ(remove.Status, 0) << remove.Err;
    EXPECT_EQ(RunQvagg({"list", archive}).Out, "door1.wav\n");
    // Without --glob a pattern is a name.
    const TQvaggResult literal = RunQvagg({"extract", archive, "d*"});
    EXPECT_TRUE(HasLine(literal.Err, Message("Entry not found d*"))) << literal.Err;
}

// update: files of names in the archive replace their entries, the others are added; one
// rewrite, exit status 0 when all went in.
TEST(QvaggUpdate, ReplacesOrAddsInOneRewrite) {
    TTempFolder folder;
    const std::string archive = folder.File("x.agg");
    const TBytes oldSound = MakeSound(WavKind("pcm16-mono-22050"));
    TArchiveBuilder builder;
    builder.Add("a.wav", oldSound);
    builder.Add("b.wav", oldSound);
    builder.WriteTo(archive);
    fs::create_directory(folder.File("w"));
    const TBytes newSound = MakeSound(WavKind("pcm16-mono-22050"));
    TBytes changed = newSound;
    changed.back() ^= 1;
    WriteBytes(folder.File("w/a.wav"), changed);
    WriteBytes(folder.File("w/c.wav"), newSound);
    WriteBytes(folder.File("w/d.wav"), MakeSound(WavKind("pcm16-stereo-44100")));
    const TQvaggResult run = RunQvagg(
        {"update", archive, folder.File("w/c.wav"), folder.File("w/a.wav"), "--no-backup"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(Lines(run.Err), (TStrings{"Writing agg headers", "Done", "Replacing a.wav", "Done",
                                        "Packing b.wav", "Done", "Adding c.wav", "Done"}));
    EXPECT_EQ(RunQvagg({"extract", "-O", archive, "a.wav"}).Out, Text(changed));
    EXPECT_EQ(RunQvagg({"list", archive}).Out, "a.wav\nb.wav\nc.wav\n");

    // The replace's format check: --strict refuses a file of another format, the others go in.
    WriteBytes(folder.File("w/b.wav"), MakeSound(WavKind("pcm16-stereo-44100")));
    const TQvaggResult strict =
        RunQvagg({"update", "--strict", archive, folder.File("w/b.wav"), folder.File("w/d.wav")});
    EXPECT_EQ(strict.Status, 1);
    EXPECT_TRUE(HasLine(strict.Err, Message("Format differs, not replaced b.wav"))) << strict.Err;
    EXPECT_EQ(RunQvagg({"list", archive}).Out, "a.wav\nb.wav\nc.wav\nd.wav\n");
    EXPECT_EQ(RunQvagg({"extract", "-O", archive, "b.wav"}).Out, Text(oldSound));
}

// extract -O (or --to -): the bytes of one entry to standard output, never to a terminal.
TEST(QvaggExtractToStandardOutput, OneEntrysBytes) {
    TTempFolder folder;
    const std::string archive = folder.File("x.agg");
    const TArchiveBuilder builder = WorkedExample();
    builder.WriteTo(archive);
    for (const TStrings& args : {TStrings{"extract", "-O", archive, "bb.wav"},
                                 TStrings{"extract", archive, "--to", "-", "bb.wav"},
                                 TStrings{"-q", "--to-stdout", "extract", archive, "bb.wav"}}) {
        const TQvaggResult run = RunQvagg(args);
        EXPECT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(run.Out, Text(builder.Entries[1].Content));
        EXPECT_EQ(run.Err, "");
    }
    for (const TStrings& args :
         {TStrings{"extract", "-O", archive}, TStrings{"extract", "-O", archive, "a.wav", "bb.wav"},
          TStrings{"extract", "-O", archive, "--to", folder.Path().string(), "a.wav"}}) {
        const TQvaggResult run = RunQvagg(args);
        EXPECT_EQ(run.Status, 2) << args.size();
        EXPECT_EQ(run.Out, "");
    }
    const TQvaggResult missing = RunQvagg({"extract", "-O", archive, "zz.wav"});
    EXPECT_EQ(missing.Status, 1);
    EXPECT_EQ(missing.Err, Message("Entry not found zz.wav") + "\n");
    TQvaggLimits terminal;
    terminal.OnTerminal = true;
    const TQvaggResult shown = RunQvagg({"extract", "-O", archive, "bb.wav"}, terminal);
    EXPECT_EQ(shown.Status, 1);
    EXPECT_EQ(shown.Out, Message("Standard output is a terminal, not written bb.wav") + "\r\n");
    EXPECT_EQ(FolderListing(folder.Path().string()), TStrings{"x.agg"});
}

// A new entry from a file that is no WAV file: warned about, refused with --strict.
TEST(QvaggAdd, AFileThatIsNoWavIsWarnedAboutAndRefusedWhenStrict) {
    for (const char* command : {"add", "update", "create"}) {
        SCOPED_TRACE(command);
        TTempFolder folder;
        const std::string archive = folder.File("x.agg");
        const TBytes before = WorkedExample().WriteTo(archive).Bytes;
        WriteBytes(folder.File("README.txt"), {'h', 'i', '\n'});
        WriteBytes(folder.File("c.wav"), MakeSound(WavKind("pcm8-mono-22050")));
        TStrings args{command, archive, folder.File("README.txt"), folder.File("c.wav")};
        if (std::string(command) == "create") {
            args.push_back("--force");
        }
        const TQvaggResult warned = RunQvagg(args);
        EXPECT_EQ(warned.Status, 0) << warned.Err;
        EXPECT_EQ(Lines(warned.Err).front(), "Not a WAV file README.txt") << warned.Err;
        EXPECT_NE(RunQvagg({"list", archive}).Out.find("README.txt\n"), std::string::npos);

        WriteBytes(archive, before);
        fs::remove(archive + ".bak");
        args.push_back("--strict");
        const TQvaggResult strict = RunQvagg(args);
        EXPECT_EQ(strict.Status, 1);
        EXPECT_TRUE(HasLine(strict.Err, Message("Not a WAV file, not added README.txt")))
            << strict.Err;
        EXPECT_EQ(RunQvagg({"list", archive}).Out.find("README.txt"), std::string::npos);
        EXPECT_NE(RunQvagg({"list", archive}).Out.find("c.wav\n"), std::string::npos);
    }
}

// C1 controls reach a terminal escaped as C0 controls do: as UTF-8 (U+009B, CSI) where the
// locale is UTF-8, as raw bytes 0x80-0x9F where it is not.
TEST(QvaggTerminal, C1ControlsAreEscaped) {
    TTempFolder folder;
    const std::string archive = folder.File("x.agg");
    TArchiveBuilder builder;
    builder.Add("a\xC2\x9B"
                "31mred.wav",
                PatternBytes(10, 1));
    builder.Add("b\x9B"
                "31m\xC3\xA9.wav",
                PatternBytes(10, 2));
    builder.WriteTo(archive);
    struct TCase {
        const char* Locale;
        std::string Shown;
    };
    for (const TCase& c : {TCase{"C.UTF-8", "a\\302\\23331mred.wav\r\nb\x9B"
                                            "31m\xC3\xA9.wav\r\n"},
                           TCase{"C", "a\xC2\\23331mred.wav\r\nb\\23331m\xC3\xA9.wav\r\n"}}) {
        SCOPED_TRACE(c.Locale);
        TQvaggLimits terminal;
        terminal.OnTerminal = true;
        terminal.Environment = {std::string("LC_ALL=") + c.Locale};
        const TQvaggResult list = RunQvagg({"list", archive}, terminal);
        EXPECT_EQ(list.Out, c.Shown);
        // Log lines and messages too.
        const TQvaggResult remove = RunQvagg({"remove", "--dry-run", archive,
                                              "a\xC2\x9B"
                                              "31mred.wav",
                                              "z\xC2\x9B"},
                                             terminal);
        EXPECT_EQ(remove.Out.find("\xC2\x9B"), std::string::npos) << remove.Out;
    }
    // Not at a terminal: the names as stored.
    EXPECT_EQ(RunQvagg({"list", archive}).Out, "a\xC2\x9B"
                                               "31mred.wav\nb\x9B"
                                               "31m\xC3\xA9.wav\n");
}

} // namespace
} // namespace qvtest

namespace qvtest {
namespace {

// Two creates of one new name at once: the second waits for the first and refuses; the first
// makes its archive whole.
TEST(QvaggCreate, TwoCreatesOfOneNameAtOnce) {
    TTempFolder folder;
    const std::string archive = folder.File("new.agg");
    WriteBytes(folder.File("a.wav"), PatternBytes(20000, 1));
    WriteBytes(folder.File("b.wav"), PatternBytes(300, 2));
    TQvaggResult second;
    bool paused = false;
    const TQvaggResult first = RunQvaggPausing(
        {"create", archive, folder.File("a.wav")}, "Adding a.wav",
        [&](const std::string&) {
            second = RunQvagg({"-q", "create", archive, folder.File("b.wav")});
        },
        paused);
    ASSERT_TRUE(paused);
    EXPECT_EQ(first.Status, 0) << first.Err;
    EXPECT_EQ(second.Status, 1);
    EXPECT_EQ(second.Err, Message("Archive in use " + archive) + "\n");
    EXPECT_EQ(RunQvagg({"list", archive}).Out, "a.wav\n");
    EXPECT_EQ(RunQvagg({"verify", archive}).Status, 0);
    EXPECT_EQ(FolderListing(folder.Path().string()), (TStrings{"a.wav", "b.wav", "new.agg"}));
    const TQvaggResult later = RunQvagg({"-q", "create", archive, folder.File("b.wav")});
    EXPECT_EQ(later.Err, Message("File exists " + archive) + "\n");
}

// Every work folder that a run made is one that a later run removes: one that could not get
// its mark (too few file descriptors) goes at once, and an empty one without the mark (a run
// killed right after making it) goes with the next run.
TEST(QvaggWorkFolder, NoFolderOfTheProgramsOwnStaysBehind) {
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers' runtime needs descriptors of its own, and stops the run without them.
    const int fewest = 10;
#else
    const int fewest = 4;
#endif
    for (int descriptors = fewest; descriptors <= 9; ++descriptors) {
        SCOPED_TRACE(descriptors);
        TTempFolder folder;
        const std::string archive = folder.File("x.agg");
        const TBytes before = WorkedExample().WriteTo(archive).Bytes;
        TQvaggLimits few;
        few.ShellScript = "ulimit -n " + std::to_string(descriptors) + "; qvagg \"$@\"";
        const TQvaggResult run = RunQvagg({"--work-folder", "--no-backup", "repack", archive}, few);
        EXPECT_EQ(FolderListing(folder.Path().string()), TStrings{"x.agg"}) << run.Err;
        if (run.Status != 0) {
            EXPECT_EQ(ReadBytes(archive), before);
        }
    }
    TTempFolder folder;
    const std::string archive = folder.File("x.agg");
    WorkedExample().WriteTo(archive);
    fs::create_directory(folder.File("QVtmp"));
    fs::permissions(folder.File("QVtmp"), fs::perms::owner_all);
    EXPECT_EQ(RunQvagg({"--no-backup", "repack", archive}).Status, 0);
    EXPECT_EQ(FolderListing(folder.Path().string()), TStrings{"x.agg"});
    // One that holds a file of the user's stays, untouched.
    fs::create_directory(folder.File("QVtmp"));
    fs::permissions(folder.File("QVtmp"), fs::perms::owner_all);
    WriteBytes(folder.File("QVtmp/mine.txt"), {1});
    EXPECT_EQ(RunQvagg({"--no-backup", "repack", archive}).Status, 0);
    EXPECT_EQ(ReadBytes(folder.File("QVtmp/mine.txt")), TBytes{1});
}

} // namespace
} // namespace qvtest
