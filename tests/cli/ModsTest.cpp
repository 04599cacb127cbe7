// qvagg diff, diff --export, apply and apply --reverse on real archives: every kind of change
// alone and together, doubles, names of odd bytes and empty archives; a mod applied and taken
// off again giving the archive back byte for byte; conflicts, a mod applied twice, and mod
// folders whose manifest lies.
#include "tests/cli/CliFixtures.h"
#include "tests/cli/QvaggRun.h"
#include "tests/support/ArchiveReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

namespace qvtest {
namespace {

namespace fs = std::filesystem;
using TStrings = std::vector<std::string>;

// An entry of a fixture: its content is Size bytes of pattern Seed.
struct TEntrySpec {
    std::string Name;
    std::size_t Size;
    unsigned Seed;
    // Entries that give no stamp share 1000. The manifest test below expects that number on
    // a.wav's line.
    std::int32_t Stamp = 1000;
};
using TSpecs = std::vector<TEntrySpec>;

void WriteArchive(const std::string& path, const TSpecs& entries) {
    TArchiveBuilder builder;
    // Every fixture archive gets the same words, so two archives of a test differ by their entries
    // alone.
    builder.Words = {1, 2, 3, 4, 5, 6};
    for (const TEntrySpec& e : entries) {
        // Add hands back the record of the new entry, so its stamp can be set before WriteTo puts
        // the archive on disk.
        builder.Add(e.Name, PatternBytes(e.Size, e.Seed)).TimeStamp = e.Stamp;
    }
    builder.WriteTo(path);
}

// The entries as a fresh load sees them: name, content, time stamp, in directory order.
struct TSeen {
    std::string Name;
    TBytes Content;
    std::int32_t Stamp;
    // Compares all three fields, which lets EXPECT_EQ on two vectors check names, bytes, stamps
    // and directory order in one go.
    bool operator==(const TSeen&) const = default;
};

std::vector<TSeen> Seen(const std::string& path) {
    const TStoredArchive stored = ReadStoredArchive(path);
    // EXPECT and not ASSERT: a fatal assertion needs a function that returns void. After a failed
    // load the comparison in the caller still runs, on whatever entries there are.
    EXPECT_TRUE(stored.Loaded) << stored.Messages;
    std::vector<TSeen> seen;
    for (const TStoredEntry& e : stored.Entries) {
        seen.push_back({e.Name, e.Content, e.Record.TimeStamp});
    }
    return seen;
}

// The other side of the comparison: what the overload above should read back from an archive that
// WriteArchive made of these entries.
std::vector<TSeen> Seen(const TSpecs& entries) {
    std::vector<TSeen> seen;
    for (const TEntrySpec& e : entries) {
        seen.push_back({e.Name, PatternBytes(e.Size, e.Seed), e.Stamp});
    }
    return seen;
}

// Odd bytes: no UTF-8, a space, a tab, a line end, and the name "-".
const std::string Latin1 = "caf\xe9 bar.wav";
// The manifest splits its lines at spaces and diff prints one change per line, so names with a
// blank, a tab or a line end show whether each writer and reader keeps a name in one piece.
const std::string Tabbed = "tab\there.wav";
const std::string TwoLines = "two\nlines.wav";

// One pair of archives and what diff says of them. The round trip also derives its expectations
// from these fields: the status of diff, whether a backup appears and whether the export is
// refused.
struct TModCase {
    const char* Label;
    TSpecs Old;
    TSpecs New;
    // Empty means no difference to report, and then diff has to exit with 0 and apply must not
    // write.
    std::string Diff;    // qvagg diff's output
    // Given to the listing diff only, not to the export. A case that has some is taken as a change
    // of time stamps alone, which the mod does not carry out.
    TStrings Extra = {}; // more options of diff
    // The mod folder cannot hold two entries of one name.
    std::string Double = {};
};

// GoogleTest prints a parameter through this operator; without it a failure would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const TModCase& c) {
    return out << c.Label;
}

// Three different stamps and three sizes, so that an entry which ends up with its neighbour's
// stamp or content is noticed.
const TSpecs Base = {{"a.wav", 100, 1}, {"b.wav", 9000, 2, 2000}, {"c.wav", 300, 3, 3000}};

// Base with its entry at index replaced by entry.
TSpecs BaseWith(std::size_t index, const TEntrySpec& entry) {
    // Works on a copy, as the cases share Base. BaseWith(1, z.wav) gives a.wav, z.wav, c.wav: the
    // new entry takes the old one's place in the directory, whatever its name.
    TSpecs entries = Base;
    entries.at(index) = entry;
    return entries;
}

// The seed decides what a change is. ChangedSameSize keeps name, size and stamp and alters only
// the seed, so diff has to compare content. Renamed keeps size and seed under a new name and is
// one R line; RenamedAndChanged has seed 8 for 2 as well, so nothing links the two names and a D
// and an A line come out.
std::vector<TModCase> ModCases() {
    // Mixed, traced: a.wav goes from seed 1 to 4, so M; b.wav is gone and no new entry has its
    // bytes, so D; c.wav and c2.wav are both 300 bytes of seed 3, so R; d.wav and e.wav match
    // nothing old, so A. Removals stand where the old archive had the entry, not in a group of
    // their own.
    return {
        {"Same", Base, Base, ""},
        {"ChangedSameSize", Base, BaseWith(1, {"b.wav", 9000, 9, 2000}), "M b.wav\n"},
        {"ChangedSize", Base, BaseWith(1, {"b.wav", 20000, 9, 2000}), "M b.wav\n"},
        {"Added",
         Base,
         {{"a.wav", 100, 1},
          {"aa.wav", 50, 7, 7000},
          {"b.wav", 9000, 2, 2000},
          {"c.wav", 300, 3, 3000}},
         "A aa.wav\n"},
        {"RemovedFirst", Base, {{"b.wav", 9000, 2, 2000}, {"c.wav", 300, 3, 3000}}, "D a.wav\n"},
        {"RemovedMiddle", Base, {{"a.wav", 100, 1}, {"c.wav", 300, 3, 3000}}, "D b.wav\n"},
        // Taken off, the entry goes back after the one it followed, not in name order.
        {"RemovedOutOfNameOrder",
         {{"z.wav", 10, 1}, {"a.wav", 20, 2, 20}, {"m.wav", 30, 3}},
         {{"z.wav", 10, 1}, {"m.wav", 30, 3}},
         "D a.wav\n"},
        {"Renamed", Base, BaseWith(1, {"z.wav", 9000, 2, 2000}), "R b.wav -> z.wav\n"},
        {"RenamedInCase", Base, BaseWith(1, {"B.WAV", 9000, 2, 2000}), "R b.wav -> B.WAV\n"},
        // Other bytes under another name: no rename, but a removal and an addition.
        {"RenamedAndChanged", Base, BaseWith(1, {"z.wav", 9000, 8, 2000}), "D b.wav\nA z.wav\n"},
        {"TimeOnlyIsSilent", Base, BaseWith(0, {"a.wav", 100, 1, 5}), ""},
        {"TimeWithTimes", Base, BaseWith(0, {"a.wav", 100, 1, 5}), "T a.wav\n", {"--times"}},
        {"Mixed",
         Base,
         {{"a.wav", 100, 4},
          {"c2.wav", 300, 3, 3000},
          {"d.wav", 40, 5, 4000},
          {"e.wav", 60, 6, 6000}},
         "M a.wav\nD b.wav\nR c.wav -> c2.wav\nA d.wav\nA e.wav\n"},
        // The second a.wav stands against the second: only it changed.
        {"DoubleNameChanged",
         {{"a.wav", 10, 1}, {"b.wav", 20, 2}, {"a.wav", 30, 3}},
         {{"a.wav", 10, 1}, {"b.wav", 20, 2}, {"a.wav", 30, 9}},
         "M a.wav\n",
         {},
         "a.wav"},
        {"DoubleNameRemoved",
         {{"a.wav", 10, 1}, {"b.wav", 20, 2}, {"a.wav", 30, 3}},
         {{"a.wav", 10, 1}, {"b.wav", 20, 2}},
         "D a.wav\n",
         {},
         "a.wav"},
        {"OddBytes",
         {{Latin1, 100, 1}, {"-", 200, 2}, {Tabbed, 300, 3}},
         {{Latin1, 100, 9}, {TwoLines, 200, 2}, {Tabbed, 300, 3}, {"x.wav", 5, 5}},
         "M " + Latin1 + "\nR - -> " + TwoLines + "\nA x.wav\n"},
        {"BothEmpty", {}, {}, ""},
        {"FromEmpty", {}, {{"a.wav", 10, 1, 10}, {"b.wav", 20, 2, 20}}, "A a.wav\nA b.wav\n"},
        {"ToEmpty", Base, {}, "D a.wav\nD b.wav\nD c.wav\n"},
    };
}

class ModRoundTrip : public ::testing::TestWithParam<TModCase> {
protected:
    TTempFolder Folder;
    std::string Old = Folder.File("old.agg");
    std::string New = Folder.File("new.agg");
    std::string Target = Folder.File("target.agg");
    // Only a path: the export makes the folder, and the cases with a double name check that it is
    // not there afterwards.
    std::string Mod = Folder.File("mod");
};

// Takes each case through the whole life of a mod: list the changes, export them, apply them to a
// copy of the old archive, take them off again. Each step works on what the one before left on
// disk, so their order matters.
TEST_P(ModRoundTrip, DiffExportApplyAndReverse) {
    const TModCase& c = GetParam();
    WriteArchive(Old, c.Old);
    WriteArchive(New, c.New);
    TStrings diff = {"diff"};
    diff.insert(diff.end(), c.Extra.begin(), c.Extra.end());
    diff.insert(diff.end(), {Old, New});
    const TQvaggResult listed = RunQvagg(diff);
    EXPECT_EQ(listed.Out, c.Diff);
    // As with the usual diff tools, 0 means no difference and 1 means some; 2 is kept for trouble.
    EXPECT_EQ(listed.Status, c.Diff.empty() ? 0 : 1) << listed.Err;

    // The base holds the old bytes of changed and removed entries. The reverse at the end needs
    // them, since the mod alone knows only the new ones.
    const TQvaggResult exported =
        RunQvagg({"-q", "diff", "--export", Mod, "--with-base", Old, New});
    // Listing such archives works, as checked above; only the export refuses them. Nothing is left
    // to apply then, so the case ends here.
    if (!c.Double.empty()) {
        EXPECT_EQ(exported.Status, 2);
        EXPECT_EQ(exported.Err, Message("Duplicate entry " + c.Double) + "\n");
        EXPECT_FALSE(fs::exists(Mod));
        return;
    }
    ASSERT_EQ(exported.Status, 0) << exported.Err;
    // The manifest is written even when there is no change, so an empty mod can be applied and
    // reversed like any other.
    ASSERT_TRUE(fs::exists(Mod + "/mod.txt"));

    // Kept in memory for two checks: the backup must equal these bytes, and so must the target
    // after the reverse.
    const TBytes old = ReadBytes(Old);
    WriteBytes(Target, old);
    const TQvaggResult applied = RunQvagg({"-q", "apply", Target, Mod});
    ASSERT_EQ(applied.Status, 0) << applied.Err;
    // Time stamps aside, the mod makes the old archive the new one.
    if (c.Extra.empty()) {
        // A plain diff passes over time stamps, which is why the case TimeOnlyIsSilent also passes
        // here.
        const TQvaggResult same = RunQvagg({"diff", Target, New});
        EXPECT_EQ(same.Status, 0) << same.Out << same.Err;
    }
    // One backup: undo would take the whole mod off.
    if (c.Diff.empty() || !c.Extra.empty()) {
        // A mod with no changes, or with a difference in time stamps alone, gives apply nothing to
        // write, so no backup is made.
        EXPECT_FALSE(fs::exists(Target + ".bak"));
    } else {
        EXPECT_EQ(ReadBytes(Target + ".bak"), old);
    }

    const TQvaggResult reversed = RunQvagg({"-q", "apply", "--reverse", Target, Mod});
    ASSERT_EQ(reversed.Status, 0) << reversed.Err;
    // Stricter than comparing entries: the words, the directory order and the layout of the file
    // have to come back too.
    EXPECT_EQ(ReadBytes(Target), old);
}

INSTANTIATE_TEST_SUITE_P(Cases, ModRoundTrip, ::testing::ValuesIn(ModCases()),
                         [](const auto& info) { return std::string(info.param.Label); });

class QvaggMods : public ::testing::Test {
protected:
    TTempFolder Folder;
    std::string Old = Folder.File("old.agg");
    std::string New = Folder.File("new.agg");
    std::string Target = Folder.File("target.agg");
    std::string Mod = Folder.File("mod");
    // b.wav changed, c.wav renamed to c2.wav, d.wav added, a.wav removed.
    const TSpecs NewSpecs = {
        {"b.wav", 9000, 7, 2000}, {"c2.wav", 300, 3, 3000}, {"d.wav", 40, 4, 4000}};

    void MakeMod(bool withBase = true) {
        WriteArchive(Old, Base);
        WriteArchive(New, NewSpecs);
        TStrings args = {"-q", "diff", "--export", Mod};
        if (withBase) {
            args.push_back("--with-base");
        }
        args.insert(args.end(), {Old, New});
        // An export that worked exits with 0 although the archives differ, unlike the plain diff,
        // which would exit with 1. A failure here leaves only MakeMod, so the calling test still
        // goes on.
        ASSERT_EQ(RunQvagg(args).Status, 0);
    }
};

TEST_F(QvaggMods, ExportWritesTheChangedEntriesTheBaseAndTheManifest) {
    MakeMod();
    // There is no c2.wav: a rename moves bytes the target already has, so the manifest line is
    // enough. The removed a.wav likewise appears only in the base.
    EXPECT_EQ(FolderListing(Mod), (TStrings{"b.wav", "base", "d.wav", "mod.txt"}));
    EXPECT_EQ(FolderListing(Mod + "/base"), (TStrings{"a.wav", "b.wav"}));
    EXPECT_EQ(ReadBytes(Mod + "/b.wav"), PatternBytes(9000, 7));
    EXPECT_EQ(ReadBytes(Mod + "/base/a.wav"), PatternBytes(100, 1));
    const TStrings lines = Lines(Text(ReadBytes(Mod + "/mod.txt")));
    // The version line and one line for each of the four changes.
    ASSERT_EQ(lines.size(), 5U);
    EXPECT_EQ(lines[0], "qvagg mod 1");
    // The start and the end of the line are checked apart, which leaves out the digest between
    // them.
    EXPECT_TRUE(lines[1].starts_with("remove a.wav 100 ")) << lines[1];
    // The stamp 1000 is the default of TEntrySpec. In Base a.wav came first, with no entry before
    // it for the reverse to put it behind.
    EXPECT_TRUE(lines[1].ends_with(" 1000 -")) << lines[1];
    EXPECT_TRUE(lines[2].starts_with("change b.wav 9000 ")) << lines[2];
    EXPECT_TRUE(lines[3].starts_with("rename c.wav c2.wav 300 ")) << lines[3];
    EXPECT_TRUE(lines[4].starts_with("add d.wav 40 ")) << lines[4];
    EXPECT_TRUE(lines[4].ends_with(" 4000")) << lines[4];
}

TEST_F(QvaggMods, AMixedModAppliedTwiceIsDoneOnce) {
    MakeMod();
    WriteBytes(Target, ReadBytes(Old));
    ASSERT_EQ(RunQvagg({"-q", "apply", Target, Mod}).Status, 0);
    const TBytes once = ReadBytes(Target);
    EXPECT_EQ(Seen(Target), Seen(NewSpecs));
    // Run without -q this time, since the line looked for below is part of the log.
    const TQvaggResult twice = RunQvagg({"apply", Target, Mod});
    EXPECT_EQ(twice.Status, 0) << twice.Err;
    EXPECT_TRUE(HasLine(twice.Err, "Already done b.wav")) << twice.Err;
    EXPECT_EQ(ReadBytes(Target), once);
    // Nothing was written: the backup is still the archive before the mod.
    EXPECT_EQ(ReadBytes(Target + ".bak"), ReadBytes(Old));
}

TEST_F(QvaggMods, AConflictWritesNothingAndForceAppliesTheRest) {
    MakeMod();
    // Another version of the game: b.wav is not the mod's base.
    TSpecs other = Base;
    // Size and stamp stay those of the mod's base, so only a comparison of content can find the
    // conflict.
    other[1].Seed = 5;
    WriteArchive(Target, other);
    const TBytes before = ReadBytes(Target);
    const TQvaggResult refused = RunQvagg({"-q", "apply", Target, Mod});
    EXPECT_EQ(refused.Status, 1);
    EXPECT_EQ(refused.Err, Message("Conflict b.wav") + "\n");
    EXPECT_EQ(ReadBytes(Target), before);
    // One conflict holds back the whole mod: the removal, the rename and the addition would have
    // worked, yet none is done and no backup appears.
    EXPECT_FALSE(fs::exists(Target + ".bak"));

    const TQvaggResult forced = RunQvagg({"-q", "apply", "--force", Target, Mod});
    // The status stays 1 under --force, so a script can still tell that part of the mod was left
    // out.
    EXPECT_EQ(forced.Status, 1);
    EXPECT_EQ(forced.Err, Message("Conflict b.wav") + "\n");
    TSpecs expected = NewSpecs;
    // Index 0 of NewSpecs is b.wav. It keeps the bytes the target had, while a.wav is gone, c.wav
    // is renamed and d.wav is added as the mod says.
    expected[0] = other[1];
    EXPECT_EQ(Seen(Target), Seen(expected));
}

// A manifest edited on Windows ends its lines with CR LF.
TEST_F(QvaggMods, AManifestOfCrLfLinesApplies) {
    MakeMod();
    std::string text;
    for (const std::string& line : Lines(Text(ReadBytes(Mod + "/mod.txt")))) {
        // A reader that split at LF alone would leave the CR on the last field of each line, such
        // as the stamp of an added entry.
        text += line + "\r\n";
    }
    WriteBytes(Mod + "/mod.txt", TBytes(text.begin(), text.end()));
    WriteBytes(Target, ReadBytes(Old));
    const TQvaggResult applied = RunQvagg({"-q", "apply", Target, Mod});
    EXPECT_EQ(applied.Status, 0) << applied.Err;
    EXPECT_EQ(Seen(Target), Seen(NewSpecs));
}

// A rename onto a name the archive holds already would leave that name twice.
TEST_F(QvaggMods, ARenameOntoANameTheArchiveHoldsIsAConflict) {
    MakeMod();
    TSpecs other = Base;
    // Different bytes from the mod's c2.wav, so this cannot pass for a rename that was already
    // done.
    other.push_back({"c2.wav", 50, 9});
    WriteArchive(Target, other);
    const TBytes before = ReadBytes(Target);
    const TQvaggResult refused = RunQvagg({"-q", "apply", Target, Mod});
    EXPECT_EQ(refused.Status, 1);
    // The conflict goes by the name before the rename, though it is c2.wav that stands in the way.
    EXPECT_EQ(refused.Err, Message("Conflict c.wav") + "\n");
    EXPECT_EQ(ReadBytes(Target), before);
}

TEST_F(QvaggMods, ReverseWithoutBaseTakesOffOnlyWhatItCan) {
    MakeMod(/*withBase=*/false);
    WriteBytes(Target, ReadBytes(Old));
    ASSERT_EQ(RunQvagg({"-q", "apply", Target, Mod}).Status, 0);
    const TBytes applied = ReadBytes(Target);
    const TQvaggResult refused = RunQvagg({"-q", "apply", "--reverse", Target, Mod});
    EXPECT_EQ(refused.Status, 1);
    // The old bytes of the removed a.wav and the changed b.wav are in neither the target nor the
    // mod. Undoing the rename and the addition needs no old bytes, so those two raise no conflict,
    // but without --force they are held back too.
    EXPECT_EQ(refused.Err, Message("Conflict a.wav") + "\n" + Message("Conflict b.wav") + "\n");
    EXPECT_EQ(ReadBytes(Target), applied);

    const TQvaggResult forced = RunQvagg({"-q", "apply", "--reverse", "--force", Target, Mod});
    EXPECT_EQ(forced.Status, 1);
    // The rename is undone and the added entry goes; b.wav keeps the mod's bytes.
    EXPECT_EQ(Seen(Target), Seen(TSpecs{NewSpecs[0], {"c.wav", 300, 3, 3000}}));
}

TEST_F(QvaggMods, DryRunPrintsThePlanAndChangesNothing) {
    MakeMod();
    WriteBytes(Target, ReadBytes(Old));
    // The option -q quiets the log on standard error; the plan is the output asked for and still
    // comes on standard output.
    const TQvaggResult planned = RunQvagg({"-q", "apply", "--dry-run", Target, Mod});
    EXPECT_EQ(planned.Status, 0) << planned.Err;
    EXPECT_EQ(planned.Out, "Would remove a.wav\nWould replace b.wav\nWould rename c.wav to c2.wav\n"
                           "Would add d.wav\n");
    EXPECT_EQ(ReadBytes(Target), ReadBytes(Old));
}

TEST_F(QvaggMods, AFolderWithoutManifestAppliesLikeUpdate) {
    WriteArchive(Target, Base);
    // Made empty and given no mod.txt, which is what sends apply down the road without a manifest.
    fs::create_directory(Mod);
    WriteBytes(Mod + "/b.wav", PatternBytes(500, 8));
    WriteBytes(Mod + "/bb.wav", PatternBytes(60, 9));
    WriteBytes(Mod + "/notes.txt", PatternBytes(10, 1));
    const TQvaggResult applied = RunQvagg({"-q", "apply", Target, Mod});
    EXPECT_EQ(applied.Status, 0) << applied.Err;
    const std::vector<TSeen> seen = Seen(Target);
    // The three entries of Base and bb.wav. notes.txt is no sound for the archive and is passed
    // over, or there would be five.
    ASSERT_EQ(seen.size(), 4U);
    EXPECT_EQ(seen[1].Name, "b.wav");
    EXPECT_EQ(seen[1].Content, PatternBytes(500, 8));
    // The new entry lands in name order, between b.wav and c.wav.
    EXPECT_EQ(seen[2].Name, "bb.wav");
}

TEST_F(QvaggMods, DiffReportsTroubleWithStatusTwo) {
    WriteArchive(Old, Base);
    TArchiveBuilder damaged;
    damaged.Add("a.wav", PatternBytes(100, 1));
    // The record claims 900000 bytes where 9000 were stored, so the entry reaches past the end of
    // the file.
    damaged.Add("b.wav", PatternBytes(9000, 2)).DataSize = 900000;
    damaged.WriteTo(New);
    const TQvaggResult result = RunQvagg({"diff", Old, New});
    // Status 1 would read as "the archives differ", so a diff that could not be made needs a
    // number of its own. The missing file below gets the same.
    EXPECT_EQ(result.Status, 2);
    EXPECT_TRUE(HasMessage(result.Err, "Damaged entry b.wav")) << result.Err;
    EXPECT_EQ(RunQvagg({"diff", Old, Folder.File("missing.agg")}).Status, 2);
}

TEST_F(QvaggMods, NullsAndJsonKeepEveryNameByte) {
    WriteArchive(Old, {{"-", 10, 1}, {Latin1, 20, 2}});
    WriteArchive(New, {{TwoLines, 10, 1}, {Latin1, 20, 3}});
    const TQvaggResult nulls = RunQvagg({"diff", "-0", Old, New});
    // The length 4 is needed, as a plain literal would end at its first null: R, null, - and null
    // are four bytes. A rename gives three fields and a change two, each ended by a null, so the
    // line end inside the second name cannot be taken for the end of a record.
    EXPECT_EQ(nulls.Out, std::string("R\0-\0", 4) + TwoLines + '\0' + "M" + '\0' + Latin1 + '\0');
    const TQvaggResult json = RunQvagg({"diff", "--json", Old, New});
    // JSON text has to be valid Unicode. The byte 0xE9 alone is not, so "name" shows the
    // replacement character and "name_bytes" lists the true bytes, with 233 for 0xE9. The name
    // with a line end is valid text, so an escape does and no byte list is added.
    EXPECT_EQ(json.Out, "[\n{\"status\":\"R\",\"name\":\"-\",\"new_name\":\"two\\nlines.wav\"},\n"
                        "{\"status\":\"M\",\"name\":\"caf\xEF\xBF\xBD bar.wav\",\"name_bytes\":"
                        "[99,97,102,233,32,98,97,114,46,119,97,118]}\n]\n");
}

// A mod folder is outside data: a manifest that lies is refused before anything is written.
struct TBadManifest {
    const char* Label;
    std::string Text;
    // MOD stands for the path of the mod folder, which is known only when the test runs.
    std::string Message;
};

std::ostream& operator<<(std::ostream& out, const TBadManifest& c) {
    return out << c.Label;
}

// As long as a digest has to be, so a line that uses it gets past the check that refuses "abc" and
// fails for the reason its case is about.
const std::string Zeros(64, '0');

std::vector<TBadManifest> BadManifests() {
    const std::string add = "qvagg mod 1\nadd ";
    // Absolute spells its slashes as \x2f, so names have to be judged after their escapes are
    // undone. NameTwice pairs x.wav with X.WAV: letter case does not make two names. The test's
    // x.wav has 50 bytes, so SizeLies fails with its 5, while DigestLies states the true size and
    // leaves only the digest to be wrong.
    return {
        {"NoVersion", "add x.wav 5 " + Zeros + " 1\n", "Bad mod manifest MOD/mod.txt"},
        {"LaterVersion", "qvagg mod 2\n", "Bad mod manifest MOD/mod.txt"},
        {"ParentName", add + "../x.wav 5 " + Zeros + " 1\n", "Unsafe entry name ../x.wav"},
        {"Dots", add + ".. 5 " + Zeros + " 1\n", "Unsafe entry name .."},
        {"Slash", add + "sub/x.wav 5 " + Zeros + " 1\n", "Unsafe entry name sub/x.wav"},
        {"Absolute", add + "\\x2ftmp\\x2fx.wav 5 " + Zeros + " 1\n",
         "Unsafe entry name /tmp/x.wav"},
        {"HugeSize", add + "x.wav 99999999999 " + Zeros + " 1\n",
         "Bad mod manifest MOD/mod.txt: line 2"},
        {"ShortDigest", add + "x.wav 5 abc 1\n", "Bad mod manifest MOD/mod.txt: line 2"},
        {"BadEscape", add + "x\\q.wav 5 " + Zeros + " 1\n", "Bad mod manifest MOD/mod.txt: line 2"},
        {"UnknownKind", "qvagg mod 1\ncopy x.wav\n", "Bad mod manifest MOD/mod.txt: line 2"},
        {"NameTwice", add + "x.wav 5 " + Zeros + " 1\nadd X.WAV 5 " + Zeros + " 1\n",
         "Bad mod manifest MOD/mod.txt: X.WAV twice"},
        // The file is not what the manifest says: its size lies, or its digest.
        {"SizeLies", add + "x.wav 5 " + Zeros + " 1\n", "Damaged mod file MOD/x.wav"},
        {"DigestLies", add + "x.wav 50 " + Zeros + " 1\n", "Damaged mod file MOD/x.wav"},
    };
}

class QvaggBadManifest : public ::testing::TestWithParam<TBadManifest> {};

TEST_P(QvaggBadManifest, IsRefusedAndNothingIsWritten) {
    const TBadManifest& c = GetParam();
    TTempFolder folder;
    // The target has a folder to itself, so that a backup or temporary file left beside it would
    // show in the listing below.
    const std::string target = folder.File("game/target.agg");
    fs::create_directory(folder.File("game"));
    const std::string mod = folder.File("mod");
    fs::create_directory(mod);
    WriteArchive(target, Base);
    WriteBytes(mod + "/mod.txt", TBytes(c.Text.begin(), c.Text.end()));
    // Present in every case, so that no manifest is refused merely because its file is missing.
    WriteBytes(mod + "/x.wav", PatternBytes(50, 1));
    const TBytes before = ReadBytes(target);
    const TQvaggResult result = RunQvagg({"-q", "apply", target, mod});
    EXPECT_EQ(result.Status, 1);
    std::string message = c.Message;
    // The messages about unsafe names hold no path and pass through unchanged.
    if (const std::size_t at = message.find("MOD"); at != std::string::npos) {
        message.replace(at, 3, mod);
    }
    EXPECT_TRUE(HasMessage(result.Err, message)) << result.Err;
    EXPECT_EQ(ReadBytes(target), before);
    EXPECT_EQ(FolderListing(folder.File("game")), TStrings{"target.agg"});
    // An entry ../x.wav taken from the mod folder would be a file right here, next to game and
    // mod, so this listing would show one that got out.
    EXPECT_EQ(FolderListing(folder.Path().string()), (TStrings{"game", "mod"}));
}

INSTANTIATE_TEST_SUITE_P(Cases, QvaggBadManifest, ::testing::ValuesIn(BadManifests()),
                         [](const auto& info) { return std::string(info.param.Label); });

} // namespace
} // namespace qvtest
