// The add command: every selected WAV file not yet in the archive becomes a new entry, merged
// into name order.
#include "tests/workflows/EditHarness.h"

#include "platform/Folders.h"

#include <filesystem>
#include <ostream>

namespace qvtest {
namespace {

namespace fs = std::filesystem;

constexpr std::int32_t Now = 1700000000;

TArchiveBuilder Entries(const TStrings& names) {
    TArchiveBuilder builder;
    unsigned seed = 1;
    for (const std::string& name : names) {
        builder.Add(name, PatternBytes(100 * seed, seed)).TimeStamp = static_cast<int>(seed);
        ++seed;
    }
    return builder;
}

class Add : public ::testing::Test, public TEditHarness {
protected:
    Add() {
        Session.Clock = [] { return static_cast<std::time_t>(Now); };
    }
};

TEST_F(Add, EventLogAndArchiveOfAnAdd) {
    TArchiveBuilder builder;
    builder.Add("a.wav", PatternBytes(1500, 1)).TimeStamp = 100;
    builder.Add("c.wav", PatternBytes(9100, 3)).TimeStamp = 300;
    Open(builder);
    ListWavs({Wav("bbbbb.wav", PatternBytes(2500, 2))});

    EXPECT_TRUE(Session.Add());
    EXPECT_EQ(Box.Texts, TStrings{});
    EXPECT_EQ(Log.Lines,
              (TStrings{"Creating a.wav", "Done", "Creating c.wav", "Done", "Adding bbbbb.wav",
                        "Done", "Writing agg headers", "Done", "Packing a.wav", "Done",
                        "Packing bbbbb.wav", "Done", "Packing c.wav", "Done"}));
    EXPECT_FALSE(Exists(WorkFolder()));
    EXPECT_EQ(Archive.EntCount(), 3);

    const auto entries = ReadArchive(ArchivePath);
    ASSERT_EQ(NamesOf(entries), (TStrings{"a.wav", "bbbbb.wav", "c.wav"}));
    EXPECT_EQ(entries[1].Record.NameLen, 10);
    EXPECT_EQ(entries[1].Record.TimeStamp, Now);
    EXPECT_EQ(entries[1].Content, PatternBytes(2500, 2));
    EXPECT_EQ(entries[0].Record.TimeStamp, 100);
    EXPECT_EQ(entries[0].Content, PatternBytes(1500, 1));
    EXPECT_EQ(entries[2].Record.TimeStamp, 300);
    EXPECT_EQ(entries[2].Content, PatternBytes(9100, 3));
}

TEST_F(Add, ExistingNameIsReportedAndKeepsItsData) {
    Open(Entries({"a.wav", "c.wav"}));
    ListWavs({Wav("a.wav", PatternBytes(77, 9)), Wav("b.wav", PatternBytes(50, 5)),
              Wav("d.wav", PatternBytes(60, 6))});

    EXPECT_FALSE(Session.Add());
    EXPECT_EQ(Box.Texts, TStrings{"a.wav is already in agg file"});
    EXPECT_EQ(Archive.EntCount(), 4);
    const auto entries = ReadArchive(ArchivePath);
    ASSERT_EQ(NamesOf(entries), (TStrings{"a.wav", "b.wav", "c.wav", "d.wav"}));
    EXPECT_EQ(entries[0].Content, PatternBytes(100, 1));
    EXPECT_EQ(entries[0].Record.TimeStamp, 1);
    EXPECT_EQ(entries[1].Content, PatternBytes(50, 5));
    EXPECT_EQ(entries[3].Content, PatternBytes(60, 6));
}

// Every file refused before any work: nothing is extracted or written.
TEST_F(Add, NothingNewLeavesTheArchiveUnwritten) {
    Open(Entries({"a.wav", "c.wav"}));
    const TBytes before = ReadBytes(ArchivePath);
    const auto stamp = fs::last_write_time(ArchivePath);
    ListWavs({Wav("a.wav", PatternBytes(77, 9)), Wav("c.wav", PatternBytes(88, 8))});

    EXPECT_FALSE(Session.Add());
    EXPECT_EQ(Box.Texts,
              (TStrings{"a.wav is already in agg file", "c.wav is already in agg file"}));
    EXPECT_EQ(Log.Lines, TStrings{});
    EXPECT_EQ(ReadBytes(ArchivePath), before);
    EXPECT_EQ(fs::last_write_time(ArchivePath), stamp);
}

struct TMergeCase {
    const char* Title;
    TStrings Old;
    TStrings New;
    TStrings Expected;
};

void PrintTo(const TMergeCase& c, std::ostream* out) {
    *out << c.Title;
}

class AddInNameOrder : public ::testing::TestWithParam<TMergeCase>, public TEditHarness {};

TEST_P(AddInNameOrder, ArchiveHoldsTheMergedOrder) {
    const TMergeCase& c = GetParam();
    Open(Entries(c.Old));
    TStrings paths;
    for (const std::string& name : c.New) {
        paths.push_back(Wav(name, PatternBytes(name.size() * 10, 42)));
    }
    ListWavs(paths);

    EXPECT_TRUE(Session.Add());
    EXPECT_EQ(Box.Texts, TStrings{});
    const auto entries = ReadArchive(ArchivePath);
    EXPECT_EQ(NamesOf(entries), c.Expected);
    EXPECT_EQ(AggTexts(), c.Expected);
    for (const std::string& name : c.New) {
        EXPECT_EQ(ContentOf(entries, name), PatternBytes(name.size() * 10, 42));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AddInNameOrder,
    ::testing::Values(
        TMergeCase{"Interleaved",
                   {"a.wav", "c.wav", "e.wav"},
                   {"b.wav", "d.wav", "f.wav"},
                   {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav", "f.wav"}},
        TMergeCase{"IgnoringCase", {"a.wav", "c.wav"}, {"B.wav"}, {"a.wav", "B.wav", "c.wav"}},
        TMergeCase{"BeforeEveryOldName",
                   {"m.wav", "n.wav"},
                   {"k.wav", "L.wav"},
                   {"k.wav", "L.wav", "m.wav", "n.wav"}},
        TMergeCase{"AfterEveryOldName",
                   {"a.wav", "b.wav"},
                   {"z.wav", "X.wav", "y.wav"},
                   {"a.wav", "b.wav", "X.wav", "y.wav", "z.wav"}}),
    [](const auto& test) { return std::string(test.param.Title); });

// On a file system that tells case apart, a name equal to an old one but for case is a new
// entry placed after it; where case is ignored it would take the old entry's work file.
TEST_F(Add, NameEqualButForCaseToAnOldOne) {
    Open(Entries({"a.wav", "b.wav", "c.wav"}));
    ListWavs({Wav("B.wav", PatternBytes(55, 5))});
    const bool added = Session.Add();

    const auto entries = ReadArchive(ArchivePath);
    if (qv::FolderTellsCase(Temp.Path().string())) {
        EXPECT_TRUE(added);
        ASSERT_EQ(NamesOf(entries), (TStrings{"a.wav", "b.wav", "B.wav", "c.wav"}));
        EXPECT_EQ(entries[2].Content, PatternBytes(55, 5));
    } else {
        EXPECT_FALSE(added);
        EXPECT_EQ(Box.Texts, TStrings{"B.wav is already in agg file"});
        ASSERT_EQ(NamesOf(entries), (TStrings{"a.wav", "b.wav", "c.wav"}));
    }
    EXPECT_EQ(ContentOf(entries, "b.wav"), PatternBytes(200, 2));
}

// The AGG list is refilled from the table, so the next command pairs line i with slot i and
// sees the names just added.
TEST_F(Add, NextCommandSeesTheNewTable) {
    Open(Entries({"a.wav", "c.wav"}));
    ListWavs({Wav("b.wav", PatternBytes(30, 3))});
    ASSERT_TRUE(Session.Add());
    EXPECT_EQ(AggTexts(), (TStrings{"a.wav", "b.wav", "c.wav"}));
    EXPECT_EQ(AggSelection(), (std::vector<bool>{true, true, true}));

    // c.wav has moved from slot 1 to slot 2.
    ListWavs({Wav("c.wav", PatternBytes(40, 4))});
    WavLines.SetSelected(0, false); // b.wav
    EXPECT_TRUE(Session.Replace());
    EXPECT_EQ(Box.Texts, TStrings{});

    WavLines.SetSelected(0, true);
    WavLines.SetSelected(1, false);
    EXPECT_FALSE(Session.Add());
    EXPECT_EQ(Box.Texts, TStrings{"b.wav is already in agg file"});

    const auto entries = ReadArchive(ArchivePath);
    ASSERT_EQ(NamesOf(entries), (TStrings{"a.wav", "b.wav", "c.wav"}));
    EXPECT_EQ(entries[0].Content, PatternBytes(100, 1));
    EXPECT_EQ(entries[1].Content, PatternBytes(30, 3));
    EXPECT_EQ(entries[2].Content, PatternBytes(40, 4));
}

// 79 characters and the NUL fill a name's 80 bytes; one more is refused, the others added.
TEST_F(Add, NameLongerThan79IsRefused) {
    Open(Entries({"a.wav"}));
    const std::string longest = std::string(75, 'm') + ".wav";
    const std::string tooLong = std::string(76, 'n') + ".wav";
    ListWavs({Wav(longest, PatternBytes(10, 1)), Wav(tooLong, PatternBytes(20, 2)),
              Wav("z.wav", PatternBytes(30, 3))});

    EXPECT_FALSE(Session.Add());
    EXPECT_EQ(Box.Texts, TStrings{"Name too long " + tooLong});
    const auto entries = ReadArchive(ArchivePath);
    ASSERT_EQ(NamesOf(entries), (TStrings{"a.wav", longest, "z.wav"}));
    EXPECT_EQ(entries[1].Record.NameLen, 80);
}

// Two opens of one name from two folders: the first listed is added, the second would take its
// work file.
TEST_F(Add, NameListedTwiceIsAddedOnce) {
    Open(Entries({"a.wav", "c.wav"}));
    ListWavs({Wav("n.wav", PatternBytes(11, 1), "one")});
    ListWavs({Wav("n.wav", PatternBytes(22, 2), "two")});

    EXPECT_FALSE(Session.Add());
    EXPECT_EQ(Box.Texts, TStrings{"n.wav is already in agg file"});
    EXPECT_EQ(Archive.EntCount(), 3);
    const auto entries = ReadArchive(ArchivePath);
    ASSERT_EQ(NamesOf(entries), (TStrings{"a.wav", "c.wav", "n.wav"}));
    EXPECT_EQ(entries[2].Content, PatternBytes(11, 1));
}

TEST_F(Add, WavThatCannotBeOpenedIsNotAdded) {
    Open(Entries({"a.wav"}));
    const std::string gone = Wav("b.wav", PatternBytes(10, 1));
    ListWavs({gone, Wav("c.wav", PatternBytes(20, 2))});
    fs::remove(gone);

    EXPECT_FALSE(Session.Add());
    EXPECT_EQ(Box.Texts, TStrings{"Cannot open " + gone});
    const auto entries = ReadArchive(ArchivePath);
    EXPECT_EQ(NamesOf(entries), (TStrings{"a.wav", "c.wav"}));
}

// A rebuild that fails leaves the archive as it was; the table must then describe that file
// again, not the one that could not be written.
TEST_F(Add, FailedRebuildReloadsTheTable) {
    const TBuiltArchive built = Open(Entries({"a.wav", "c.wav"}));
    ListWavs({Wav("b.wav", PatternBytes(30, 3))});
    std::string removed;
    // Stands for another program taking a work file away while the add runs.
    Session.Clock = [&] {
        removed = Archive.TmpDir + "c.wav";
        fs::remove(removed);
        return static_cast<std::time_t>(Now);
    };

    EXPECT_FALSE(Session.Add());
    EXPECT_EQ(Box.Texts, TStrings{"Cannot open " + removed});
    EXPECT_EQ(ReadBytes(ArchivePath), built.Bytes);
    EXPECT_FALSE(Exists(WorkFolder()));
    EXPECT_EQ(Archive.EntCount(), 2);
    EXPECT_EQ(AggTexts(), (TStrings{"a.wav", "c.wav"}));
    ASSERT_EQ(Archive.EntArray.size(), 2u);
    EXPECT_EQ(Archive.EntArray[0].Record.DataOffset, built.DataOffsets[0]);
    EXPECT_EQ(Archive.EntArray[1].Record.DataOffset, built.DataOffsets[1]);

    // And the next command works from it.
    Session.Clock = [] { return static_cast<std::time_t>(Now); };
    EXPECT_TRUE(Session.Add());
    EXPECT_EQ(NamesOf(ReadArchive(ArchivePath)), (TStrings{"a.wav", "b.wav", "c.wav"}));
}

} // namespace
} // namespace qvtest
