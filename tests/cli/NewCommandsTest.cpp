// remove, rename, create, undo and --dry-run of qvagg on real archives: what each does, what it
// refuses (with the archive byte for byte as it was) and the backup it keeps.
#include "tests/cli/CliFixtures.h"
#include "tests/cli/QvaggRun.h"
#include "tests/support/ArchiveReader.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <ostream>

namespace qvtest {
namespace {

namespace fs = std::filesystem;
using TStrings = std::vector<std::string>;

// Returns the names in the order the reader lists the entries. A failed load is reported together
// with the reader's messages but doesn't end the function: the ASSERT macros need a void function,
// so EXPECT is used and the caller still gets whatever names were read.
TStrings NamesIn(const std::string& archive) {
    const TStoredArchive stored = ReadStoredArchive(archive);
    EXPECT_TRUE(stored.Loaded) << stored.Messages;
    TStrings names;
    for (const TStoredEntry& e : stored.Entries) {
        names.push_back(e.Name);
    }
    return names;
}

// The match is exact, case included, and the first one wins. The result refers into stored, so the
// caller has to keep that archive in a variable; a temporary passed here would leave the reference
// dangling after the statement.
const TStoredEntry& EntryNamed(const TStoredArchive& stored, const std::string& name) {
    for (const TStoredEntry& e : stored.Entries) {
        if (e.Name == name) {
            return e;
        }
    }
    // GoogleTest reports an uncaught exception as a failure of the running test, so a missing
    // entry ends that test instead of giving the caller a made-up entry to compare.
    throw std::runtime_error("no entry " + name);
}

// Reads four bytes, least significant first, without looking at the size: offset + 4 must not
// exceed bytes.size().
std::uint32_t Word(const TBytes& bytes, std::size_t offset) {
    return qv::GetLE32(bytes.data() + offset);
}

// Offsets of the first directory chunk's words in a rebuilt archive.
constexpr std::size_t FirstNext = 28;
// The used count includes 4 bytes that are there even without records, so an empty directory reads
// 4 here and not 0.
constexpr std::size_t FirstUsed = 32;
// Counted like the used bytes, from behind this word at offset 40. An empty archive with capacity
// 4 is therefore 40 + 4 = 44 bytes long.
constexpr std::size_t FirstCapacity = 36;

// Three entries over two directory chunks of capacities 64 and 200.
TArchiveBuilder ThreeInTwoChunks() {
    // Six distinct header words and two unequal capacities make it visible when a command resets
    // or swaps one of them instead of carrying it over.
    TArchiveBuilder builder;
    builder.Words = {7, 8, 9, 10, 11, 12};
    builder.Add("a.wav", PatternBytes(100, 1)).TimeStamp = 1111;
    builder.Add("bb.wav", PatternBytes(20000, 2)).TimeStamp = 2222;
    builder.Add("c.wav", PatternBytes(8300, 3)).TimeStamp = 3333;
    // A record takes 24 bytes plus the name and its terminating zero, so a.wav needs 24 + 5 + 1 =
    // 30. Splitting at 30 leaves a.wav alone in the first chunk and puts the other two records in
    // the second.
    builder.ChunkSplits = {30};
    builder.ChunkCapacities = {64, 200};
    return builder;
}

// Removes the middle entry, so that the one behind it has to move in both the directory and the
// data while its content and stamp stay the same.
TEST(QvaggRemove, EntriesLeaveAndTheOthersKeepDataStampsAndChunkCapacities) {
    TTempFolder folder;
    const std::string archive = folder.File("x.agg");
    const TBytes before = ThreeInTwoChunks().WriteTo(archive).Bytes;

    const TQvaggResult run = RunQvagg({"remove", archive, "bb.wav"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    // Straight from the old archive: no work folder, nothing extracted.
    EXPECT_EQ(Lines(run.Err), (TStrings{"Removing bb.wav", "Done", "Writing agg headers", "Done",
                                        "Packing a.wav", "Done", "Packing c.wav", "Done"}));
    const TStoredArchive stored = ReadStoredArchive(archive);
    // Stops the test here if the names differ, before the entries are looked up by name.
    ASSERT_EQ(NamesIn(archive), (TStrings{"a.wav", "c.wav"}));
    EXPECT_EQ(EntryNamed(stored, "c.wav").Content, PatternBytes(8300, 3));
    EXPECT_EQ(EntryNamed(stored, "c.wav").Record.TimeStamp, 3333);
    const TBytes after = ReadBytes(archive);
    // With bb.wav gone the records need 4 + 30 + 30 = 64 bytes, which just fills the first chunk.
    // A capacity fitted to a.wav alone would be 34.
    EXPECT_EQ(Word(after, FirstCapacity), 64u);
    EXPECT_EQ(Word(after, 0), 7u);
    EXPECT_EQ(ReadBytes(archive + ".bak"), before);
    EXPECT_EQ(FolderListing(folder.Path().string()), (TStrings{"x.agg", "x.agg.bak"}));
}

TEST(QvaggRemove, LastEntriesGoneLeaveAValidEmptyArchive) {
    TTempFolder folder;
    const std::string archive = folder.File("x.agg");
    WorkedExample().WriteTo(archive);
    // a.wav is given twice on purpose: a repeated name counts as found, so the status stays 0 and
    // no message about a missing entry is due.
    const TQvaggResult run = RunQvagg({"remove", archive, "bb.wav", "a.wav", "a.wav"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(NamesIn(archive), TStrings{});
    EXPECT_EQ(RunQvagg({"verify", archive}).Status, 0);
    const TBytes after = ReadBytes(archive);
    // The 28 bytes before the chunk, its three words (12 bytes) and the 4 used bytes of an empty
    // directory: 44 in all.
    EXPECT_EQ(after.size(), 28u + 16u);
    EXPECT_EQ(Word(after, FirstUsed), 4u);
    // And it takes new entries again.
    WriteBytes(folder.File("n.wav"), PatternBytes(50, 4));
    EXPECT_EQ(RunQvagg({"add", archive, folder.File("n.wav")}).Status, 0);
    EXPECT_EQ(NamesIn(archive), TStrings{"n.wav"});
}

// One missing name makes the status 1 but doesn't hold back the others. Only when no name is found
// does the archive stay unwritten, and then no backup appears either.
TEST(QvaggRemove, MissingNamesAreReportedAndTheFoundOnesStillGo) {
    TTempFolder folder;
    const std::string archive = folder.File("x.agg");
    const TBytes before = WorkedExample().WriteTo(archive).Bytes;

    // Nothing found: nothing rewritten.
    const TQvaggResult none = RunQvagg({"remove", archive, "A.WAV", "zz.wav"});
    EXPECT_EQ(none.Status, 1);
    // Names to remove are matched with their case, so A.WAV doesn't reach the entry a.wav. The
    // messages come in the order of the arguments.
    EXPECT_EQ(Lines(none.Err), (TStrings{Message("A.WAV is not found in agg file"),
                                         Message("zz.wav is not found in agg file")}));
    EXPECT_EQ(ReadBytes(archive), before);
    EXPECT_EQ(FolderListing(folder.Path().string()), TStrings{"x.agg"});

    const TQvaggResult some = RunQvagg({"remove", archive, "zz.wav", "a.wav"});
    EXPECT_EQ(some.Status, 1);
    EXPECT_EQ(NamesIn(archive), TStrings{"bb.wav"});
}

// One refused rename. Message is the text without the program's prefix, which the test adds.
// OldName comes last so that its default serves the cases in which only the new name is at fault.
struct TRenameRefusal {
    const char* Label;
    std::string NewName;
    std::string Message;
    std::string OldName = "a.wav";
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failing case would be printed as raw bytes.
void PrintTo(const TRenameRefusal& c, std::ostream* out) {
    *out << c.Label;
}

class QvaggRenameRefusal : public ::testing::TestWithParam<TRenameRefusal> {};

// Compares the whole error output, so a second message or a progress line before the refusal fails
// the case too. The folder listing shows that neither a backup nor a temporary file stays behind.
TEST_P(QvaggRenameRefusal, LeavesTheArchiveByteIdentical) {
    TTempFolder folder;
    const std::string archive = folder.File("x.agg");
    const TBytes before = WorkedExample().WriteTo(archive).Bytes;
    const TRenameRefusal& c = GetParam();
    // The double dash ends the options, so what a case supplies is read as a name, the empty one
    // included.
    const TQvaggResult run = RunQvagg({"rename", archive, "--", c.OldName, c.NewName});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, Message(c.Message) + "\n");
    EXPECT_EQ(ReadBytes(archive), before);
    EXPECT_EQ(FolderListing(folder.Path().string()), TStrings{"x.agg"});
}

// The old name is looked up with its case (A.wav is missing), yet a new name collides with another
// entry regardless of case (BB.wav against bb.wav). The 80-letter name is one over the longest
// that is accepted; the next test renames to one of 79.
INSTANTIATE_TEST_SUITE_P(
    Cases, QvaggRenameRefusal,
    ::testing::Values(
        TRenameRefusal{"Missing", "n.wav", "A.wav is not found in agg file", "A.wav"},
        TRenameRefusal{"OtherEntryButForCase", "BB.wav", "BB.wav is already in agg file"},
        TRenameRefusal{"ItsOwnName", "a.wav", "a.wav is already in agg file"},
        TRenameRefusal{"TooLong", std::string(80, 'n'), "Name too long " + std::string(80, 'n')},
        TRenameRefusal{"Separator", "sub/a.wav", "Unsafe entry name sub/a.wav"},
        TRenameRefusal{"DotDot", "..", "Unsafe entry name .."},
        TRenameRefusal{"Empty", "", "Unsafe entry name "}),
    [](const auto& info) { return std::string(info.param.Label); });

TEST(QvaggRename, KeepsPlaceDataAndStampAndGrowsAFullDirectory) {
    TTempFolder folder;
    const std::string archive = folder.File("x.agg");
    // The one directory chunk holds exactly the two records.
    TArchiveBuilder builder = WorkedExample();
    // 4 bytes, then 30 for a.wav and 31 for bb.wav: 65 with no room to spare, so any longer name
    // forces the chunk to grow.
    builder.ChunkCapacities = {4 + 30 + 31};
    builder.WriteTo(archive);
    // 75 letters and the 4 of the extension make 79, which with the terminating zero fills 80
    // bytes.
    const std::string longName = std::string(79 - 4, 'L') + ".wav";

    const TQvaggResult run = RunQvagg({"rename", archive, "a.wav", longName});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(HasLine(run.Err, "Renaming a.wav to " + longName));
    const TStoredArchive stored = ReadStoredArchive(archive);
    ASSERT_EQ(NamesIn(archive), (TStrings{longName, "bb.wav"}));
    EXPECT_EQ(stored.Entries[0].Content, PatternBytes(100, 1));
    EXPECT_EQ(stored.Entries[0].Record.TimeStamp, 1111);
    // The chunk grows to exactly what is needed: the renamed record takes 24 + 80 = 104 bytes, so
    // the capacity goes from 65 to 4 + 104 + 31 = 139.
    EXPECT_EQ(Word(ReadBytes(archive), FirstCapacity), 4u + 24 + 80 + 31);
    EXPECT_EQ(RunQvagg({"verify", archive}).Status, 0);

    // A change of case of its own name is allowed.
    EXPECT_EQ(RunQvagg({"rename", archive, "bb.wav", "BB.WAV"}).Status, 0);
    EXPECT_EQ(NamesIn(archive), (TStrings{longName, "BB.WAV"}));
}

// A name in brackets is a name, not a list of the words between its commas.
TEST(QvaggRename, NamesInBracketsAreTakenWhole) {
    TTempFolder folder;
    const std::string archive = folder.File("x.agg");
    WorkedExample().WriteTo(archive);
    // The pairs form a chain: the second round renames what the first one produced, so a bracketed
    // name is tried both as the new name and as the old one. Their order matters.
    for (const auto& [from, to] :
         {std::pair<std::string, std::string>{"a.wav", "[a,b].wav"}, {"[a,b].wav", "[c]"}}) {
        const TQvaggResult run = RunQvagg({"rename", archive, from, to});
        EXPECT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(NamesIn(archive), (TStrings{to, "bb.wav"}));
    }
    const TQvaggResult listed = RunQvagg({"list", archive, "[c]"});
    EXPECT_EQ(listed.Status, 0) << listed.Err;
    EXPECT_EQ(listed.Out, "[c]\n");
}

TEST(QvaggCreate, EmptyArchiveHasZeroWordsAndOneChunkSizedForItsRecords) {
    TTempFolder folder;
    const std::string archive = folder.File("new.agg");
    const TQvaggResult run = RunQvagg({"create", archive});
    EXPECT_EQ(run.Status, 0) << run.Err;
    TArchiveBuilder empty;
    // The 4 bytes that even an empty directory uses. The comparison below covers the whole file,
    // so the header words are checked along with the chunk.
    empty.ChunkCapacities = {4};
    EXPECT_EQ(ReadBytes(archive), empty.Build().Bytes);
    EXPECT_EQ(FolderListing(folder.Path().string()), TStrings{"new.agg"});
}

TEST(QvaggCreate, WavFilesGoInNameOrderWithTheAddsRulesAndStamps) {
    TTempFolder folder;
    const std::string archive = folder.File("new.agg");
    fs::create_directory(folder.File("w"));
    // The capital B tells the orders apart: by plain bytes B.wav would come before a.wav, while
    // the expected order a, B, c ignores case. The fourth name has 80 letters, one too many.
    const TStrings files{"c.wav", "B.wav", "a.wav", std::string(80, 'x')};
    // Size and pattern both depend on the index, so contents that were mixed up between entries
    // would show: c.wav has index 0 and thus 9000 bytes of pattern 0.
    for (std::size_t i = 0; i < files.size(); ++i) {
        WriteBytes(folder.File("w/" + files[i]), PatternBytes(9000 + i, unsigned(i)));
    }
    // Lower bound for the stamps, taken before the command runs. They count whole seconds, so both
    // comparisons below allow equality.
    const std::time_t from = std::time(nullptr);
    // The files are given out of order, with a.wav twice and the overlong name among them. Those
    // two are refused and make the status 1, but the archive is still created with the other
    // three.
    const TQvaggResult run =
        RunQvagg({"create", archive, folder.File("w/c.wav"), folder.File("w/" + files[3]),
                  folder.File("w/a.wav"), folder.File("w/B.wav"), folder.File("w/a.wav")});
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(HasLine(run.Err, "Adding a.wav"));
    EXPECT_TRUE(HasLine(run.Err, Message("a.wav is already in agg file")));
    EXPECT_TRUE(HasLine(run.Err, Message("Name too long " + files[3])));
    const TStoredArchive stored = ReadStoredArchive(archive);
    ASSERT_EQ(NamesIn(archive), (TStrings{"a.wav", "B.wav", "c.wav"}));
    for (const TStoredEntry& e : stored.Entries) {
        EXPECT_GE(e.Record.TimeStamp, from);
        EXPECT_LE(e.Record.TimeStamp, std::time(nullptr));
    }
    EXPECT_EQ(EntryNamed(stored, "c.wav").Content, PatternBytes(9000, 0));
    // One chunk, exactly the size of its records.
    const TBytes bytes = ReadBytes(archive);
    EXPECT_EQ(Word(bytes, FirstNext), 0u);
    EXPECT_EQ(Word(bytes, FirstCapacity), Word(bytes, FirstUsed));
}

TEST(QvaggCreate, LikeTakesHeaderWordsAndChunkCapacities) {
    TTempFolder folder;
    ThreeInTwoChunks().WriteTo(folder.File("model.agg"));
    WriteBytes(folder.File("a.wav"), PatternBytes(10, 1));
    const std::string archive = folder.File("new.agg");
    const TQvaggResult run =
        RunQvagg({"create", archive, "--like", folder.File("model.agg"), folder.File("a.wav")});
    EXPECT_EQ(run.Status, 0) << run.Err;
    const TBytes bytes = ReadBytes(archive);
    for (std::size_t w = 0; w < 6; ++w) {
        // Word w lies at byte 4 * w and the model holds 7 to 12, so w = 3 reads offset 12 and
        // expects 10.
        EXPECT_EQ(Word(bytes, 4 * w), 7u + w);
    }
    // The single record needs only 4 + 30 = 34 bytes; 64 can come only from the model's first
    // chunk.
    EXPECT_EQ(Word(bytes, FirstCapacity), 64u);
    EXPECT_EQ(NamesIn(archive), TStrings{"a.wav"});
}

TEST(QvaggCreate, AnExistingFileIsReplacedOnlyWithForce) {
    TTempFolder folder;
    const std::string archive = folder.File("x.agg");
    const TBytes before = WorkedExample().WriteTo(archive).Bytes;
    const TQvaggResult refused = RunQvagg({"create", archive});
    EXPECT_EQ(refused.Status, 1);
    EXPECT_EQ(refused.Err, Message("File exists " + archive) + "\n");
    EXPECT_EQ(ReadBytes(archive), before);
    EXPECT_EQ(FolderListing(folder.Path().string()), TStrings{"x.agg"});

    const TQvaggResult forced = RunQvagg({"create", archive, "--force"});
    EXPECT_EQ(forced.Status, 0) << forced.Err;
    EXPECT_EQ(NamesIn(archive), TStrings{});
    // A forced create keeps the replaced archive as a backup, as the commands that change an
    // archive do.
    EXPECT_EQ(ReadBytes(archive + ".bak"), before);
}

TEST(QvaggUndo, PutsTheBackupBackAndASecondUndoRedoes) {
    TTempFolder folder;
    const std::string archive = folder.File("x.agg");
    const TBytes before = WorkedExample().WriteTo(archive).Bytes;
    // A private archive: so is its backup.
    fs::permissions(archive, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_EQ(RunQvagg({"remove", archive, "a.wav"}).Status, 0);
    const TBytes changed = ReadBytes(archive);
    struct stat st {};
    ASSERT_EQ(::stat((archive + ".bak").c_str(), &st), 0);
    // The mask drops the file type bits. A backup made with ordinary default permissions would let
    // others read what the archive's owner had closed to them.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const TQvaggResult undo = RunQvagg({"undo", archive});
    EXPECT_EQ(undo.Status, 0) << undo.Err;
    EXPECT_EQ(Lines(undo.Err), (TStrings{"Restoring x.agg.bak", "Done"}));
    EXPECT_EQ(ReadBytes(archive), before);
    // Undo swaps the two files rather than consuming the backup. That is why the second undo below
    // brings the changed archive back, and why both files are compared after each step.
    EXPECT_EQ(ReadBytes(archive + ".bak"), changed);
    EXPECT_EQ(RunQvagg({"undo", archive}).Status, 0);
    EXPECT_EQ(ReadBytes(archive), changed);
    EXPECT_EQ(ReadBytes(archive + ".bak"), before);
    EXPECT_EQ(FolderListing(folder.Path().string()), (TStrings{"x.agg", "x.agg.bak"}));
}

TEST(QvaggUndo, WithoutBackupOrWithADamagedOneNothingChanges) {
    TTempFolder folder;
    const std::string archive = folder.File("x.agg");
    const TBytes before = WorkedExample().WriteTo(archive).Bytes;
    ASSERT_EQ(RunQvagg({"remove", "--no-backup", archive, "a.wav"}).Status, 0);
    const TBytes changed = ReadBytes(archive);
    EXPECT_EQ(FolderListing(folder.Path().string()), TStrings{"x.agg"});
    const TQvaggResult none = RunQvagg({"undo", archive});
    EXPECT_EQ(none.Status, 1);
    EXPECT_EQ(none.Err, Message("No backup " + archive + ".bak") + "\n");

    // Ten bytes can't even hold the 28 that precede the first chunk, so this can't be read as an
    // archive and undo has to refuse it before touching x.agg.
    WriteBytes(archive + ".bak", TBytes(10, 0xEE));
    const TQvaggResult damaged = RunQvagg({"undo", archive});
    EXPECT_EQ(damaged.Status, 1);
    EXPECT_EQ(damaged.Err, Message("Not a backup " + archive + ".bak") + "\n");
    EXPECT_EQ(ReadBytes(archive), changed);
    (void)before;
}

// One dry run and what it prints. Lines mixes both output streams; the test sorts them apart by
// their beginnings, so the order given here is checked only within each stream.
struct TDryRunCase {
    const char* Label;
    TStrings Args; // after the archive; "@" stands for the WAV folder
    // A lone "@" stands for the line about creating the archive, whose path is known only once the
    // test has its folder.
    TStrings Lines;
    int Status = 0;
};

void PrintTo(const TDryRunCase& c, std::ostream* out) {
    *out << c.Label;
}

class QvaggDryRun : public ::testing::TestWithParam<TDryRunCase> {};

TEST_P(QvaggDryRun, TellsWhatWouldBeDoneAndChangesNothing) {
    TTempFolder folder;
    const std::string archive = folder.File("x.agg");
    const TBytes before = WorkedExample().WriteTo(archive).Bytes;
    fs::create_directory(folder.File("w"));
    for (const char* name : {"a.wav", "bb.wav", "new.wav", "zz.wav"}) {
        WriteBytes(folder.File(std::string("w/") + name), PatternBytes(30));
    }
    const TDryRunCase& c = GetParam();
    // The archive and the switch go in right behind the command, so Args[0] is the command and the
    // rest follows: for CreateForce, create, x.agg, --dry-run, --force, then the two WAV paths.
    TStrings args{c.Args[0], archive, "--dry-run"};
    for (std::size_t i = 1; i < c.Args.size(); ++i) {
        // "@new.wav" loses its first character and becomes the path of w/new.wav; anything else is
        // passed on as it is.
        args.push_back(c.Args[i][0] == '@' ? folder.File("w/" + c.Args[i].substr(1)) : c.Args[i]);
    }
    // The plan goes to standard output, quiet or not; the log and the messages to standard
    // error, and under -q only the messages.
    TStrings plan;
    TStrings log;
    TStrings messages;
    for (const std::string& line : c.Lines) {
        const std::string text = line == "@" ? "Would create " + archive : line;
        (text.starts_with("Would ") ? plan : log).push_back(text);
        // A message belongs to the full log as well, so it is listed in both. Notices such as "Not
        // a WAV file" lack the prefix and so are expected to vanish under -q.
        if (text.starts_with("qvagg: ")) {
            messages.push_back(text);
        }
    }
    const TQvaggResult run = RunQvagg(args);
    EXPECT_EQ(run.Status, c.Status) << run.Err;
    EXPECT_EQ(Lines(run.Out), plan);
    EXPECT_EQ(Lines(run.Err), log);
    // The same command runs again with -q in front. It can share the folder because the first run
    // must not have changed anything, and the checks below cover both runs.
    args.insert(args.begin(), "-q");
    const TQvaggResult quiet = RunQvagg(args);
    EXPECT_EQ(quiet.Status, c.Status) << quiet.Err;
    EXPECT_EQ(Lines(quiet.Out), plan);
    EXPECT_EQ(Lines(quiet.Err), messages);
    EXPECT_EQ(ReadBytes(archive), before);
    EXPECT_EQ(FolderListing(folder.Path().string()), (TStrings{"w", "x.agg"}));
}

// A file that isn't a WAV only earns a notice: CreateForce has two of them and still ends with 0.
// A missing or already present name gives 1, while the rest of the plan is still printed.
// CreateForce also names zz.wav first and expects a.wav first in the plan.
INSTANTIATE_TEST_SUITE_P(
    Cases, QvaggDryRun,
    ::testing::Values(
        TDryRunCase{"Replace",
                    {"replace", "@a.wav", "@zz.wav"},
                    {"Would replace a.wav", Message("zz.wav is not found in agg file")},
                    1},
        TDryRunCase{"Add",
                    {"add", "@new.wav", "@bb.wav"},
                    {"Not a WAV file new.wav", Message("bb.wav is already in agg file"),
                     "Would add new.wav"},
                    1},
        TDryRunCase{"Remove", {"remove", "bb.wav"}, {"Would remove bb.wav"}},
        TDryRunCase{"Rename", {"rename", "a.wav", "A.wav"}, {"Would rename a.wav to A.wav"}},
        TDryRunCase{"CreateForce",
                    {"create", "--force", "@zz.wav", "@a.wav"},
                    {"Not a WAV file a.wav", "Not a WAV file zz.wav", "@", "Would add a.wav",
                     "Would add zz.wav"}}),
    [](const auto& info) { return std::string(info.param.Label); });

TEST(QvaggNewCommands, ReadOnlyArchiveIsRefusedUntouched) {
    TTempFolder folder;
    const std::string archive = folder.File("x.agg");
    const TBytes before = WorkedExample().WriteTo(archive).Bytes;
    // The folder stays writable, and replacing a file by a rename needs no more than that. So the
    // refusal has to come from respecting the archive's own mode.
    fs::permissions(archive, fs::perms::owner_read | fs::perms::group_read);
    // The three commands share one archive without restoring it, since each must leave it as it
    // was; the listing after the loop covers them all.
    for (const TStrings& args :
         {TStrings{"remove", archive, "a.wav"}, TStrings{"rename", archive, "a.wav", "c.wav"},
          TStrings{"create", "--force", archive}}) {
        const TQvaggResult run = RunQvagg(args);
        EXPECT_EQ(run.Status, 1) << args[0];
        EXPECT_EQ(run.Err, Message("Cannot create " + archive, "Permission denied") + "\n")
            << args[0];
        EXPECT_EQ(ReadBytes(archive), before);
    }
    EXPECT_EQ(FolderListing(folder.Path().string()), TStrings{"x.agg"});
}

TEST(QvaggNewCommands, FullDiskLeavesTheArchiveAndNoBackup) {
    TTempFolder folder;
    const std::string archive = folder.File("x.agg");
    TArchiveBuilder builder = WorkedExample();
    // This entry survives the remove and the rename, so the archive they write would exceed 60000
    // bytes and run into the limit below.
    builder.Add("big.wav", PatternBytes(60000, 5));
    const TBytes before = builder.WriteTo(archive).Bytes;
    // Create is given the archive itself as the file to add. Without such a large input it would
    // write only a small empty archive, stay under the limit and succeed.
    for (const TStrings& args :
         {TStrings{"remove", archive, "a.wav"}, TStrings{"rename", archive, "a.wav", "c.wav"},
          TStrings{"create", "--force", archive, archive}}) {
        TQvaggLimits limits;
        // A limit on file size stands in for the full disk: at 40000 bytes the writing breaks off
        // in the middle of the large data, after the new file has been started.
        limits.FileSize = 40000;
        const TQvaggResult run = RunQvagg(args, limits);
        EXPECT_EQ(run.Status, 1) << args[0] << ": " << run.Err;
        EXPECT_EQ(ReadBytes(archive), before) << args[0];
        // Neither the partly written file nor a backup may be left, also because the next command
        // in the loop starts from this folder.
        EXPECT_EQ(FolderListing(folder.Path().string()), TStrings{"x.agg"}) << args[0];
    }
}

} // namespace
} // namespace qvtest
