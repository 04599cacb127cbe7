// What each qvagg command does with a good archive, and how it maps what it reported to its
// exit status.
#include "tests/cli/CliFixtures.h"
#include "tests/cli/QvaggRun.h"
#include "tests/support/ArchiveReader.h"

#include "platform/Folders.h"

#include <gtest/gtest.h>

#include <ostream>

#include <filesystem>
#include <functional>
#include <map>

namespace qvtest {
namespace {

namespace fs = std::filesystem;

using TStrings = std::vector<std::string>;

// Sizes at every boundary of the data layouts.
const std::vector<std::size_t> BoundarySizes = {0,    1,    999,  1000, 8191, 8192, 8193,
                                                8194, 8204, 8205, 8999, 9000, 9001, 20000};

// One entry of every boundary size, and the 8194 to 8999 byte entries also as older tools
// wrote them; the directory is cut inside records and inside names.
TArchiveBuilder BoundaryArchive() {
    TArchiveBuilder builder;
    // The seed grows through both loops, so no two entries are made from the same one and data
    // that lands under the wrong name shows up.
    unsigned seed = 1;
    for (std::size_t size : BoundarySizes) {
        builder.Add("s" + std::to_string(size) + ".wav", PatternBytes(size, seed++));
    }
    for (std::size_t size : {8194, 8204, 8205, 8999}) {
        builder.Add("old" + std::to_string(size) + ".wav", PatternBytes(size, seed++))
            .LegacyMidSize = true;
    }
    // Counted from the first record, as in the list test below, the first 41 bytes are all of
    // s0.wav (24 + 7 = 31) and 10 bytes of the next record. The next 80 end at 121, two bytes into
    // the name of s1000.wav, and the last 64 end at 185, inside the record of s8192.wav.
    builder.ChunkSplits = {4 + 30 + 7, 30 + 50, 3 + 61};
    return builder;
}

TStrings NamesOf(const TArchiveBuilder& builder) {
    TStrings names;
    // Entries stay in the order in which they were added, which is the directory order that list
    // and the log lines are compared with.
    for (const TFixtureEntry& e : builder.Entries) {
        names.push_back(e.Name);
    }
    return names;
}

// The log lines of extracting, then packing, the names.
TStrings CreatingLines(const TStrings& names) {
    TStrings lines;
    for (const std::string& name : names) {
        lines.insert(lines.end(), {"Creating " + name, "Done"});
    }
    return lines;
}

TStrings PackingLines(const TStrings& names) {
    // The headers are logged once, before the first entry, even when there are no names.
    TStrings lines{"Writing agg headers", "Done"};
    for (const std::string& name : names) {
        lines.insert(lines.end(), {"Packing " + name, "Done"});
    }
    return lines;
}

// The first list is taken by value, so callers can pass a temporary and nest calls, and the
// caller's own list stays unchanged.
TStrings Joined(TStrings a, const TStrings& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Every entry of the archive, extracted into a fresh folder.
std::map<std::string, TBytes> ExtractAll(const std::string& archive) {
    // The folder lives only as long as this call, so the files are read into the map before it
    // returns. As the map is keyed by name, the helper suits archives in which each name occurs
    // once.
    TTempFolder out;
    const TQvaggResult run = RunQvagg({"extract", archive, "--to", out.Path().string()});
    EXPECT_EQ(run.Status, 0) << run.Err;
    std::map<std::string, TBytes> files;
    for (const std::string& name : FolderListing(out.Path().string())) {
        // Keys come from the folder, not from the directory, so an entry that was not written
        // makes the caller's at() throw and its test fail.
        files[name] = ReadBytes(out.File(name));
    }
    return files;
}

TEST(QvaggList, PrintsNamesAsStoredInDirectoryOrder) {
    TTempFolder folder;
    TArchiveBuilder builder;
    // The names are deliberately unsorted and mixed in case, so a sorting list would fail. The
    // byte E9 alone is not valid UTF-8 and must be printed unchanged; the space after it also ends
    // the hex escape.
    for (const char* name : {"zeta.wav", "caf\xE9 1.wav", "A.WAV", "b.wav"}) {
        builder.Add(name, PatternBytes(10));
    }
    // The second record is cut after 5 bytes, the third name after 2.
    builder.ChunkSplits = {33 + 5, 19 + 11 + 24 + 2};
    builder.WriteTo(folder.File("x.agg"));

    const TQvaggResult run = RunQvagg({"list", folder.File("x.agg")});
    EXPECT_EQ(run.Status, 0);
    EXPECT_EQ(run.Out, "zeta.wav\ncaf\xE9 1.wav\nA.WAV\nb.wav\n");
    EXPECT_EQ(run.Err, "");
}

TEST(QvaggList, MissingArchiveIsReported) {
    TTempFolder folder;
    const TQvaggResult run = RunQvagg({"list", folder.File("none.agg")});
    EXPECT_EQ(run.Status, 1);
    // The whole of standard error is compared, so a second message or a log line would fail the
    // test too.
    EXPECT_EQ(run.Err,
              Message("Cannot open " + folder.File("none.agg"), "No such file or directory") +
                  "\n");
    EXPECT_EQ(run.Out, "");
}

TEST(QvaggExtract, WritesEveryEntryByteForByte) {
    TTempFolder folder;
    TTempFolder out;
    const TArchiveBuilder builder = BoundaryArchive();
    builder.WriteTo(folder.File("x.agg"));

    const TQvaggResult run =
        RunQvagg({"extract", folder.File("x.agg"), "--to", out.Path().string()});
    EXPECT_EQ(run.Status, 0) << run.Err;
    // One pair of lines for each entry, in directory order, and nothing else.
    EXPECT_EQ(Lines(run.Err), CreatingLines(NamesOf(builder)));
    for (const TFixtureEntry& e : builder.Entries) {
        EXPECT_EQ(ReadBytes(out.File(e.Name)), e.Content) << e.Name;
    }
    // The loop above finds missing or wrong files; the count finds files that belong to no entry.
    EXPECT_EQ(FolderListing(out.Path().string()).size(), builder.Entries.size());
}

TEST(QvaggExtract, NamedEntriesGoBesideTheArchive) {
    TTempFolder folder;
    // Without --to the files go into the archive's own folder, which is why the listing below also
    // holds x.agg.
    TArchiveBuilder builder = WorkedExample();
    builder.Add("-odd.wav", PatternBytes(30, 7));
    builder.WriteTo(folder.File("x.agg"));

    // "--" lets a name start with '-'; a name that is not there is reported, the others are
    // still written.
    const TQvaggResult run =
        RunQvagg({"extract", folder.File("x.agg"), "bb.wav", "--", "nope.wav", "-odd.wav"});
    EXPECT_EQ(run.Status, 1);
    // The unknown name is reported before the first file is written, although bb.wav stands ahead
    // of it on the command line.
    EXPECT_EQ(Lines(run.Err), (TStrings{Message("Entry not found nope.wav"), "Creating bb.wav",
                                        "Done", "Creating -odd.wav", "Done"}));
    EXPECT_EQ(FolderListing(folder.Path().string()), (TStrings{"-odd.wav", "bb.wav", "x.agg"}));
    EXPECT_EQ(ReadBytes(folder.File("bb.wav")), builder.Entries[1].Content);
    EXPECT_EQ(ReadBytes(folder.File("-odd.wav")), builder.Entries[2].Content);
}

// A link in the target folder named like an entry is replaced by the entry's file; the file it
// pointed at, outside the folder, is left alone. The same holds for the work folder of repack.
TEST(QvaggExtract, LinkNamedLikeAnEntryIsNotFollowed) {
    TTempFolder folder;
    WorkedExample().WriteTo(folder.File("x.agg"));
    WriteBytes(folder.File("victim.txt"), {7, 7, 7});
    std::filesystem::create_directory(folder.File("out"));
    // The work folder is there before the run and already holds a link under the name of an entry
    // that repack has to write.
    std::filesystem::create_directory(folder.File("QVtmp"));
    std::filesystem::create_symlink(folder.File("victim.txt"), folder.File("out/a.wav"));
    std::filesystem::create_symlink(folder.File("victim.txt"), folder.File("QVtmp/bb.wav"));

    const TQvaggResult extract =
        RunQvagg({"extract", folder.File("x.agg"), "--to", folder.File("out")});
    EXPECT_EQ(extract.Status, 0) << extract.Err;
    EXPECT_FALSE(std::filesystem::is_symlink(folder.File("out/a.wav")));
    EXPECT_EQ(ReadBytes(folder.File("out/a.wav")), PatternBytes(100, 1));

    // Repack needs --work-folder here, because only that road creates files named like the
    // entries.
    const TQvaggResult repack = RunQvagg({"--work-folder", "repack", folder.File("x.agg")});
    EXPECT_EQ(repack.Status, 0) << repack.Err;
    EXPECT_EQ(ReadBytes(folder.File("victim.txt")), (TBytes{7, 7, 7}));
    // The rebuilt bytes equal the fixture's, so bb.wav went through the work folder as real data
    // and not as the three bytes of the link's target.
    EXPECT_EQ(ReadBytes(folder.File("x.agg")), WorkedExample().Build().Bytes);
}

TEST(QvaggExtract, MissingTargetFolderIsReported) {
    TTempFolder folder;
    WorkedExample().WriteTo(folder.File("x.agg"));
    const std::string target = folder.File("absent");
    // This is the joined form of the option, while the other extract tests pass the folder as a
    // separate argument.
    const TQvaggResult run = RunQvagg({"extract", folder.File("x.agg"), "--to=" + target});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, Message("Cannot open " + target, "No such file or directory") + "\n");
    // The missing folder is not created, and no entry ends up beside the archive instead.
    EXPECT_EQ(FolderListing(folder.Path().string()), TStrings{"x.agg"});
}

struct TVerifyCase {
    std::string Label;
    // A function instead of the bytes themselves, so an archive is built only when its own test
    // runs and not while the cases are registered.
    std::function<TBytes()> Make;
    std::string Message; // empty: the archive is whole
};

// Test names show the label, not the bytes of the case.
void PrintTo(const TVerifyCase& c, std::ostream* out) {
    *out << c.Label;
}

// Overwrites one little-endian word of the worked example and leaves its length and every other
// byte alone. The offsets come from the worked namespace and hold for that archive only.
TBytes WorkedPatched(std::size_t offset, std::uint32_t value) {
    TBytes bytes = WorkedExample().Build().Bytes;
    Patch32(bytes, offset, value);
    return bytes;
}

std::vector<TVerifyCase> VerifyCases() {
    using namespace worked;
    return {
        {"WorkedExample", [] { return WorkedExample().Build().Bytes; }, ""},
        {"BoundarySizesAndOlderLayouts", [] { return BoundaryArchive().Build().Bytes; }, ""},
        {"NoEntries", [] { return TArchiveBuilder().Build().Bytes; }, ""},
        {"FifteenChunks",
         [] {
             // Fifteen entries whose directory parts are 32 bytes each: 24 for the record and 8
             // for a name such as e10.wav with its end byte. Fourteen splits make fifteen chunks,
             // the last taking what remains.
             TArchiveBuilder builder;
             for (int i = 0; i < 15; ++i) {
                 builder.Add("e" + std::to_string(10 + i) + ".wav", PatternBytes(9000 + i));
             }
             builder.ChunkSplits.assign(14, 24 + 8);
             // A record cut after 20 bytes, and a name after 3.
             builder.ChunkSplits[3] = 20;
             // Each odd split is made up for by the next: 20 + 44 is two entries and so is 27 +
             // 37. The fourteen splits therefore still add up to 14 * 32 = 448 bytes and leave
             // exactly one entry for the last chunk.
             builder.ChunkSplits[4] = 4 + 8 + 32;
             builder.ChunkSplits[5] = 24 + 3;
             builder.ChunkSplits[6] = 5 + 32;
             return builder.Build().Bytes;
         },
         ""},
        {"OneChunkHeaderWrong", [] { return WorkedPatched(DataA + 4, 99); }, "Damaged entry a.wav"},
        {"FirstHeaderOfOneChunkFor20000",
         [] {
             // Turns the header of bb.wav from 8421, 8192, 8192 into 0, 20000, 20000. That agrees
             // with itself and with the entry's size, but an entry of 20000 bytes has to be stored
             // in two parts, so verify must still report it.
             TBytes bytes = WorkedExample().Build().Bytes;
             Patch32(bytes, DataB, 0);
             Patch32(bytes, DataB + 4, 20000);
             Patch32(bytes, DataB + 8, 20000);
             return bytes;
         },
         "Damaged entry bb.wav"},
        {"SecondHeaderMissing", [] { return WorkedPatched(DataB + 8204 + 4, 0); },
         "Damaged entry bb.wav"},
        {"MidSizeHeaderWrong",
         [] {
             TArchiveBuilder builder;
             builder.Add("m.wav", PatternBytes(8204));
             // The stream's offset is taken from the builder, since the worked offsets do not
             // apply to this archive. Only the first word of the stream header is changed.
             TBuiltArchive built = builder.Build();
             Patch32(built.Bytes, static_cast<std::size_t>(built.DataOffsets[0]), 5);
             return built.Bytes;
         },
         "Damaged entry m.wav"},
    };
}

class QvaggVerify : public ::testing::TestWithParam<TVerifyCase> {};

TEST_P(QvaggVerify, ReportsEachDamagedStream) {
    const TVerifyCase& c = GetParam();
    TTempFolder folder;
    const TBytes before = c.Make();
    WriteBytes(folder.File("x.agg"), before);
    const TQvaggResult run = RunQvagg({"verify", folder.File("x.agg")});
    // One damaged entry is enough for status 1, and a whole archive leaves standard error empty.
    EXPECT_EQ(run.Status, c.Message.empty() ? 0 : 1);
    EXPECT_EQ(run.Err, c.Message.empty() ? "" : Message(c.Message) + "\n");
    // Verify only reads: even a damaged archive must be left as it was.
    EXPECT_EQ(ReadBytes(folder.File("x.agg")), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, QvaggVerify, ::testing::ValuesIn(VerifyCases()),
                         [](const auto& test) { return test.param.Label; });

TEST(QvaggRepack, RebuiltLayoutComesBackByteIdentical) {
    for (const ERoad road : BothRoads) {
        SCOPED_TRACE(NameOf(road));
        TTempFolder folder;
        TArchiveBuilder builder = WorkedExample();
        // Distinct values in the uninterpreted header words, with the largest one among them, so
        // that a lost or reordered word breaks the byte comparison.
        builder.Words = {1, 2, 3, 0xFFFFFFFFu, 5, 6};
        // The result can be compared with the input because the worked example is already laid out
        // the way a rebuild writes it.
        const TBytes before = builder.WriteTo(folder.File("x.agg")).Bytes;

        const TQvaggResult run = RunQvagg(OnRoad(road, {"repack", folder.File("x.agg")}));
        EXPECT_EQ(run.Status, 0) << run.Err;
        const TStrings names{"a.wav", "bb.wav"};
        // Through the work folder every entry is first extracted and then packed, so both groups
        // of lines appear; the direct road only packs.
        EXPECT_EQ(Lines(run.Err), road == ERoad::WorkFolder
                                      ? Joined(CreatingLines(names), PackingLines(names))
                                      : PackingLines(names));
        EXPECT_EQ(ReadBytes(folder.File("x.agg")), before);
        // The archive that was replaced stays as the backup.
        EXPECT_EQ(FolderListing(folder.Path().string()), (TStrings{"x.agg", "x.agg.bak"}));
        EXPECT_EQ(ReadBytes(folder.File("x.agg.bak")), before);
    }
}

// --work-folder may stand before the command or among its own options; list and extract have no
// such road.
TEST(QvaggRepack, WorkFolderOptionBeforeOrAfterTheCommand) {
    const TStrings names{"a.wav", "bb.wav"};
    for (const TStrings& args :
         {TStrings{"--work-folder", "repack"}, TStrings{"repack", "--work-folder"}}) {
        TTempFolder folder;
        WorkedExample().WriteTo(folder.File("x.agg"));
        TStrings run = args;
        // The archive goes last, which gives "--work-folder repack x.agg" in one round and "repack
        // --work-folder x.agg" in the other.
        run.push_back(folder.File("x.agg"));
        const TQvaggResult result = RunQvagg(run);
        EXPECT_EQ(result.Status, 0) << result.Err;
        EXPECT_EQ(Lines(result.Err), Joined(CreatingLines(names), PackingLines(names)));
    }
    TTempFolder folder;
    WorkedExample().WriteTo(folder.File("x.agg"));
    const TQvaggResult list = RunQvagg({"list", "--work-folder", folder.File("x.agg")});
    // Status 2 is for a wrong command line, as against 1 for a command that ran and failed.
    EXPECT_EQ(list.Status, 2);
    EXPECT_TRUE(HasLine(list.Err, "qvagg: unknown option --work-folder")) << list.Err;
}

// Repacking through a link writes the file it points at; the link stays a link.
TEST(QvaggRepack, LinkToTheArchiveStaysALink) {
    TTempFolder folder;
    std::filesystem::create_directory(folder.File("real"));
    const TBytes before = WorkedExample().WriteTo(folder.File("real/x.agg")).Bytes;
    std::filesystem::create_symlink(folder.File("real/x.agg"), folder.File("link.agg"));

    const TQvaggResult run = RunQvagg({"repack", folder.File("link.agg")});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_TRUE(std::filesystem::is_symlink(folder.File("link.agg")));
    EXPECT_EQ(ReadBytes(folder.File("real/x.agg")), before);
    // The backup is made beside the real archive, under its name, and not beside the link.
    EXPECT_EQ(FolderListing(folder.File("real")), (TStrings{"x.agg", "x.agg.bak"}));
    EXPECT_EQ(FolderListing(folder.Path().string()), (TStrings{"link.agg", "real"}));
}

TEST(QvaggRepack, CutDirectoryAndOlderLayoutsKeepEveryEntry) {
    TTempFolder folder;
    const TArchiveBuilder builder = BoundaryArchive();
    // The input has a directory cut into four chunks and four entries in the older layout, so the
    // result is judged by names and contents and not by its bytes.
    builder.WriteTo(folder.File("x.agg"));

    const TQvaggResult run = RunQvagg({"repack", folder.File("x.agg"), "--no-backup"});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(FolderListing(folder.Path().string()), TStrings{"x.agg"});

    EXPECT_EQ(RunQvagg({"verify", folder.File("x.agg")}).Status, 0);
    // Names and order are checked apart from the contents, because the map of extracted files does
    // not keep the directory order.
    EXPECT_EQ(Lines(RunQvagg({"list", folder.File("x.agg")}).Out), NamesOf(builder));
    const std::map<std::string, TBytes> files = ExtractAll(folder.File("x.agg"));
    for (const TFixtureEntry& e : builder.Entries) {
        EXPECT_EQ(files.at(e.Name), e.Content) << e.Name;
    }
}

TEST(QvaggRepack, ArchiveWithoutEntriesStaysLoadable) {
    TTempFolder folder;
    TArchiveBuilder().WriteTo(folder.File("x.agg"));
    const TQvaggResult run = RunQvagg({"repack", folder.File("x.agg")});
    EXPECT_EQ(run.Status, 0) << run.Err;
    const TQvaggResult list = RunQvagg({"list", folder.File("x.agg")});
    EXPECT_EQ(list.Status, 0) << list.Err;
    // An empty directory is a normal result: status 0 and no output, not even an empty line.
    EXPECT_EQ(list.Out, "");
    EXPECT_EQ(FolderListing(folder.Path().string()), (TStrings{"x.agg", "x.agg.bak"}));
}

// An archive that holds a.wav twice (10 and 30 bytes, b.wav between them). Straight from the
// archive each entry is read from its own place: repack keeps both, remove takes every entry
// of the name or the one --index numbers, rename and replace refuse the name they cannot tell
// apart. Through the work folder the two would share one work file: refused.
struct TDoubleCase {
    const char* Label;
    // The first element is the command. The test puts the archive's path right behind it, and the
    // other arguments follow in order.
    std::vector<std::string> Args; // after the command's archive; "WAV" stands for a.wav's file
    const char* Err;               // standard error when refused, "" when done
    // The sizes tell which a.wav is left, 10 bytes for entry 1 and 30 for entry 3, since the name
    // alone cannot.
    std::vector<std::pair<std::string, std::size_t>> Left; // the entries after it, when done
};

void PrintTo(const TDoubleCase& c, std::ostream* out) {
    *out << c.Label;
}

const TDoubleCase DoubleCases[] = {
    {"Repack", {"repack"}, "", {{"a.wav", 10}, {"b.wav", 20}, {"a.wav", 30}}},
    {"RepackThroughWorkFolder", {"repack", "--work-folder"}, "qvagg: Duplicate entry a.wav\n", {}},
    {"RemoveTakesEvery", {"remove", "a.wav"}, "", {{"b.wav", 20}}},
    {"RemoveByIndex", {"remove", "--index", "3", "a.wav"}, "", {{"a.wav", 10}, {"b.wav", 20}}},
    {"RemoveByIndexOfOtherName",
     {"remove", "--index", "2", "a.wav"},
     "qvagg: a.wav is not entry 2\n",
     {}},
    {"RemoveByIndexPastTheEnd",
     {"remove", "--index", "4", "a.wav"},
     "qvagg: a.wav is not entry 4\n",
     {}},
    {"RemoveByIndexOfTwoNames",
     {"remove", "--index", "1", "a.wav", "b.wav"},
     "qvagg: One name goes with --index 1\n",
     {}},
    {"RemoveThroughWorkFolder",
     {"remove", "--work-folder", "b.wav"},
     "qvagg: Duplicate entry a.wav\n",
     {}},
    {"RenameRefusesTheDouble", {"rename", "a.wav", "c.wav"}, "qvagg: Duplicate entry a.wav\n", {}},
    {"RenameByIndex",
     {"rename", "--index", "1", "a.wav", "c.wav"},
     "",
     {{"c.wav", 10}, {"b.wav", 20}, {"a.wav", 30}}},
    {"RenameByIndexThatIsNoNumber",
     {"rename", "--index", "x", "a.wav", "c.wav"},
     "qvagg: Not an entry number x\n",
     {}},
    // Like a name not in the archive: reported, and the archive written with what it held.
    {"ReplaceRefusesTheDouble",
     {"replace", "WAV"},
     "qvagg: Duplicate entry a.wav\nWriting agg headers\nDone\nPacking a.wav\nDone\nPacking "
     "b.wav\nDone\nPacking a.wav\nDone\n",
     {}},
    {"ReplaceOfTheOtherName",
     {"replace", "b.wav"},
     "",
     {{"a.wav", 10}, {"b.wav", 5}, {"a.wav", 30}}},
};

class QvaggDoubles : public ::testing::TestWithParam<TDoubleCase> {};

TEST_P(QvaggDoubles, DirectRoadTellsTheEntriesApart) {
    const TDoubleCase& c = GetParam();
    TTempFolder folder;
    const std::string archive = folder.File("x.agg");
    const TBytes before = OneNameTwice().WriteTo(archive).Bytes;
    // The replacement files get a folder of their own, because their base names are the entry
    // names to be replaced. At 5 bytes they match no stored size, so a replaced entry is
    // recognised by its size.
    fs::create_directory(folder.File("wav"));
    WriteBytes(folder.File("wav") + "/a.wav", PatternBytes(5, 4));
    WriteBytes(folder.File("wav") + "/b.wav", PatternBytes(5, 5));

    std::vector<std::string> args = {c.Args.front(), archive};
    for (std::size_t i = 1; i < c.Args.size(); ++i) {
        // Only replace takes files, so its arguments that do not begin with "--" become paths in
        // the wav folder. For ReplaceOfTheOtherName the line is replace, x.agg, wav/b.wav,
        // --no-backup; for remove and rename the names pass unchanged.
        const bool wav = c.Args.front() == "replace" && c.Args[i].rfind("--", 0) != 0;
        args.push_back(c.Args[i] == "WAV" ? folder.File("wav") + "/a.wav"
                       : wav              ? folder.File("wav") + "/" + c.Args[i]
                                          : c.Args[i]);
    }
    args.push_back("--no-backup");
    const TQvaggResult run = RunQvagg(args);
    // An empty Err means that the command must succeed. The log of a successful run is not
    // compared here, only its status and the entries left.
    if (std::string(c.Err).empty()) {
        EXPECT_EQ(run.Status, 0) << run.Err;
        std::vector<std::pair<std::string, std::size_t>> left;
        for (const TStoredEntry& entry : ReadStoredArchive(archive).Entries) {
            left.emplace_back(entry.Name, entry.Record.DataSize);
        }
        EXPECT_EQ(left, c.Left);
    } else {
        EXPECT_EQ(run.Status, 1);
        EXPECT_EQ(run.Err, c.Err);
        // This holds for ReplaceRefusesTheDouble as well, where the archive is written again: with
        // every entry unchanged, the rebuild gives the same bytes.
        EXPECT_EQ(ReadBytes(archive), before);
    }
    // Checked after success and refusal alike: no backup, because of --no-backup, and no work
    // folder or temporary file.
    EXPECT_EQ(FolderListing(folder.Path().string()), (TStrings{"wav", "x.agg"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, QvaggDoubles, ::testing::ValuesIn(DoubleCases),
                         [](const auto& test) { return std::string(test.param.Label); });

TEST(QvaggRepack, NamesEqualButForCaseKeepTheirOwnData) {
    TTempFolder folder;
    TArchiveBuilder builder;
    builder.Add("Boom.wav", PatternBytes(10, 1));
    builder.Add("boom.wav", PatternBytes(20, 2));
    const TBytes before = builder.WriteTo(folder.File("x.agg")).Bytes;

    const TQvaggResult run = RunQvagg({"repack", folder.File("x.agg"), "--no-backup"});
    EXPECT_EQ(FolderListing(folder.Path().string()), TStrings{"x.agg"});
    // What is expected depends on the file system that holds the temporary folder, so it is asked
    // at run time. The listing above is checked first because it holds in both cases.
    if (!qv::FolderTellsCase(folder.Path().string())) {
        // One work file for both: refused, the archive untouched.
        EXPECT_EQ(run.Status, 1);
        EXPECT_EQ(ReadBytes(folder.File("x.agg")), before);
        return;
    }
    EXPECT_EQ(run.Status, 0) << run.Err;
    // Extracting both entries into one folder also needs a file system that tells case apart, so
    // this stays behind the early return.
    const std::map<std::string, TBytes> files = ExtractAll(folder.File("x.agg"));
    EXPECT_EQ(files.at("Boom.wav"), builder.Entries[0].Content);
    EXPECT_EQ(files.at("boom.wav"), builder.Entries[1].Content);
}

// a.wav, bb.wav and c.wav, and a WAV folder.
struct TEditFixture {
    // Must be declared before Archive, whose initialiser calls it: members are initialised in the
    // order of their declaration.
    TTempFolder Folder;
    // Kept apart from Folder, so that a listing of Folder shows just the archive and what qvagg
    // left beside it.
    TTempFolder Wavs;
    TArchiveBuilder Builder;
    std::string Archive = Folder.File("x.agg");

    explicit TEditFixture(const TStrings& names) {
        unsigned seed = 1;
        for (const std::string& name : names) {
            // Size, seed and time stamp all follow the position: the first entry has 100 bytes and
            // stamp 1000, the second 200 and 2000, the third 300 and 3000.
            Builder.Add(name, PatternBytes(100 * seed, seed)).TimeStamp =
                static_cast<std::int32_t>(1000 * seed);
            ++seed;
        }
        Builder.WriteTo(Archive);
    }
    // Writes the content under the given name and returns the path to pass to qvagg. The file's
    // base name is what add and replace use as the entry name.
    std::string Wav(const std::string& name, const TBytes& content) const {
        WriteBytes(Wavs.File(name), content);
        return Wavs.File(name);
    }
    // What an entry held at the start, by its place in the constructor's list. Builder is not
    // touched by a run, so this stays valid afterwards.
    const TBytes& Old(std::size_t i) const { return Builder.Entries[i].Content; }
};

TEST(QvaggReplace, ReplacesTheNamesakeWithTheSameLogAsTheWindow) {
    for (const ERoad road : BothRoads) {
        SCOPED_TRACE(NameOf(road));
        TEditFixture f({"a.wav", "bb.wav", "c.wav"});
        // The new content is longer than the 200 bytes it replaces, so c.wav moves in the new
        // archive and must still be read from its old place.
        const TBytes fresh = PatternBytes(2500, 42);
        const TQvaggResult run =
            RunQvagg(OnRoad(road, {"replace", f.Archive, f.Wav("bb.wav", fresh)}));
        EXPECT_EQ(run.Status, 0) << run.Err;
        const TStrings names{"a.wav", "bb.wav", "c.wav"};
        // Straight from the archive, the replaced entry is written under its own verb.
        const TStrings direct{"Writing agg headers", "Done", "Packing a.wav", "Done",
                              "Replacing bb.wav",    "Done", "Packing c.wav", "Done"};
        EXPECT_EQ(Lines(run.Err),
                  road == ERoad::WorkFolder
                      ? Joined(Joined(CreatingLines(names), {"Replacing bb.wav", "Done"}),
                               PackingLines(names))
                      : direct);
        EXPECT_EQ(Lines(RunQvagg({"list", f.Archive}).Out), names);
        const std::map<std::string, TBytes> files = ExtractAll(f.Archive);
        EXPECT_EQ(files.at("a.wav"), f.Old(0));
        EXPECT_EQ(files.at("bb.wav"), fresh);
        EXPECT_EQ(files.at("c.wav"), f.Old(2));
        EXPECT_EQ(FolderListing(f.Folder.Path().string()), (TStrings{"x.agg", "x.agg.bak"}));
    }
}

TEST(QvaggReplace, NamesNotFoundAreReportedAndTheOthersStillReplaced) {
    TEditFixture f({"a.wav", "bb.wav", "c.wav"});
    const TBytes fresh = PatternBytes(300, 43);
    // C.wav differs from c.wav in case only: case counts.
    const TQvaggResult run =
        RunQvagg({"replace", f.Archive, f.Wav("C.wav", PatternBytes(10)), f.Wav("bb.wav", fresh)});
    // One name that is not found makes the status 1, although the archive was written with the
    // other replacement.
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(HasLine(run.Err, Message("C.wav is not found in agg file"))) << run.Err;
    const std::map<std::string, TBytes> files = ExtractAll(f.Archive);
    EXPECT_EQ(files.at("bb.wav"), fresh);
    // The original c.wav is still there, so C.wav was not matched to it without regard to case.
    EXPECT_EQ(files.at("c.wav"), f.Old(2));
}

TEST(QvaggAdd, NewEntriesAreMergedIntoNameOrder) {
    TEditFixture f({"a.wav", "c.wav", "e.wav"});
    const TBytes b = PatternBytes(9000, 50);
    // Given in any order: the WAV list keeps them in name order.
    const TQvaggResult run = RunQvagg({"add", f.Archive, f.Wav("f.wav", PatternBytes(1, 51)),
                                       f.Wav("b.wav", b), f.Wav("D.wav", PatternBytes(0))});
    EXPECT_EQ(run.Status, 0) << run.Err;
    // D.wav stands between c.wav and e.wav, so the order ignores case; by plain byte values the
    // capital would come first.
    EXPECT_EQ(Lines(RunQvagg({"list", f.Archive}).Out),
              (TStrings{"a.wav", "b.wav", "c.wav", "D.wav", "e.wav", "f.wav"}));
    const std::map<std::string, TBytes> files = ExtractAll(f.Archive);
    EXPECT_EQ(files.at("b.wav"), b);
    EXPECT_EQ(files.at("c.wav"), f.Old(1));
    // An empty file becomes an entry with no data and is extracted as an empty file.
    EXPECT_EQ(files.at("D.wav"), TBytes{});
}

TEST(QvaggAdd, NameAlreadyThereIsReportedAndKeepsItsData) {
    TEditFixture f({"a.wav", "c.wav"});
    const TBytes g = PatternBytes(700, 60);
    const TQvaggResult run =
        RunQvagg({"add", f.Archive, f.Wav("c.wav", PatternBytes(5)), f.Wav("g.wav", g)});
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(HasLine(run.Err, Message("c.wav is already in agg file"))) << run.Err;
    EXPECT_EQ(Lines(RunQvagg({"list", f.Archive}).Out), (TStrings{"a.wav", "c.wav", "g.wav"}));
    const std::map<std::string, TBytes> files = ExtractAll(f.Archive);
    // The archive keeps its own 200 bytes and not the 5 of the file offered under the same name,
    // while g.wav is still added.
    EXPECT_EQ(files.at("c.wav"), f.Old(1));
    EXPECT_EQ(files.at("g.wav"), g);
}

class QvaggUsage : public ::testing::TestWithParam<TStrings> {};

TEST_P(QvaggUsage, IsAnErrorOfItsOwnAndTouchesNothing) {
    TTempFolder folder;
    WorkedExample().WriteTo(folder.File("x.agg"));
    TStrings args = GetParam();
    // The folder does not exist yet when the cases are registered, so they carry the word ARCHIVE
    // and the real path is put in here.
    for (std::string& arg : args) {
        if (arg == "ARCHIVE") {
            arg = folder.File("x.agg");
        }
    }
    const TQvaggResult run = RunQvagg(args);
    EXPECT_EQ(run.Status, 2);
    // The complaint goes to standard error, which leaves standard output clean for a script that
    // reads it.
    EXPECT_EQ(run.Out, "");
    EXPECT_NE(run.Err, "");
    EXPECT_EQ(FolderListing(folder.Path().string()), TStrings{"x.agg"});
}

// Without a name generator the cases are numbered from 0, so a case put in the middle shifts the
// test names of those behind it.
INSTANTIATE_TEST_SUITE_P(
    Cases, QvaggUsage,
    ::testing::Values(
        TStrings{}, TStrings{"frobnicate", "ARCHIVE"}, TStrings{"-x"}, TStrings{"list"},
        TStrings{"verify", "ARCHIVE", "more"}, TStrings{"repack", "ARCHIVE", "a.wav"},
        TStrings{"verify"}, TStrings{"extract"}, TStrings{"extract", "ARCHIVE", "--to"},
        TStrings{"extract", "ARCHIVE", "--to="}, TStrings{"list", "ARCHIVE", "--to", "x"},
        TStrings{"list", "--bogus", "ARCHIVE"}, TStrings{"replace", "ARCHIVE"},
        TStrings{"add", "ARCHIVE"},
        // What an option library would take and qvagg does not.
        TStrings{"extract", "ARCHIVE", "--to=", "a.wav"}, TStrings{"list", "ARCHIVE", "-hx"},
        TStrings{"list", "ARCHIVE", "--help=1"}, TStrings{"extract", "ARCHIVE", "-5"}));

TEST(QvaggUsage, HelpAndVersion) {
    const TQvaggResult version = RunQvagg({"--version"});
    EXPECT_EQ(version.Status, 0);
    EXPECT_EQ(version.Out, "qvagg 1.02\n");
    // Help is given for a command as well, and "repack --help" ends with 0 although it names no
    // archive.
    for (const TStrings& args : {TStrings{"--help"}, TStrings{"repack", "--help"}}) {
        const TQvaggResult help = RunQvagg(args);
        EXPECT_EQ(help.Status, 0);
        // Only the start of the text is fixed: rfind from position 0 can match nowhere else, so
        // the rest of the help may change freely.
        EXPECT_EQ(help.Out.rfind("Usage: qvagg", 0), 0u) << help.Out;
        EXPECT_EQ(help.Err, "");
    }
}

} // namespace
} // namespace qvtest
