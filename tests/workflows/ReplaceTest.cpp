// The replace command: every selected WAV file replaces the entry of the same name.
#include "tests/workflows/EditHarness.h"

#include <csignal>
#include <filesystem>
#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace qvtest {
namespace {

namespace fs = std::filesystem;

class Replace : public ::testing::Test, public TEditHarness {};

TEST_F(Replace, EventLogAndArchiveOfAReplace) {
    Open(ThreeEntries());
    AggLines.SetSelected(0, true);
    ListWavs({Wav("b.wav", PatternBytes(2000, 8))});

    EXPECT_TRUE(Session.Replace());
    EXPECT_EQ(Box.Texts, TStrings{});
    EXPECT_EQ(Log.Lines, (TStrings{"Creating a.wav", "Done", "Creating b.wav", "Done",
                                   "Creating c.wav", "Done", "Replacing b.wav", "Done",
                                   "Writing agg headers", "Done", "Packing a.wav", "Done",
                                   "Packing b.wav", "Done", "Packing c.wav", "Done"}));
    EXPECT_FALSE(Exists(WorkFolder()));
    EXPECT_EQ(AggTexts(), (TStrings{"a.wav", "b.wav", "c.wav"}));
    EXPECT_EQ(AggSelection(), (std::vector<bool>{true, true, true}));
    EXPECT_TRUE(WavLines.Selected(0));

    const auto entries = ReadArchive(ArchivePath);
    ASSERT_EQ(NamesOf(entries), (TStrings{"a.wav", "b.wav", "c.wav"}));
    EXPECT_EQ(entries[0].Content, PatternBytes(1500, 1));
    EXPECT_EQ(entries[1].Content, PatternBytes(2000, 8));
    EXPECT_EQ(entries[2].Content, PatternBytes(9100, 3));
    ASSERT_EQ(Archive.EntArray.size(), entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ(entries[i].Record.TimeStamp, 100 * static_cast<int>(i + 1));
        // The table in memory describes the new file.
        EXPECT_EQ(Archive.EntArray[i].Record.DataOffset, entries[i].Record.DataOffset);
        EXPECT_EQ(Archive.EntArray[i].Record.DataSize, entries[i].Record.DataSize);
    }
}

class ReplaceBySize : public ::testing::TestWithParam<std::size_t>, public TEditHarness {};

// Sizes around the copy blocks and the two data stream layouts.
TEST_P(ReplaceBySize, EntryTakesTheWholeFile) {
    const std::size_t size = GetParam();
    Open(ThreeEntries());
    ListWavs({Wav("b.wav", PatternBytes(size, 5))});

    EXPECT_TRUE(Session.Replace());
    EXPECT_EQ(Box.Texts, TStrings{});
    EXPECT_EQ(Archive.EntArray[1].Record.DataSize, size);
    const auto entries = ReadArchive(ArchivePath);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].Record.DataSize, size);
    EXPECT_EQ(entries[1].Content, PatternBytes(size, 5));
    EXPECT_EQ(entries[0].Content, PatternBytes(1500, 1));
    EXPECT_EQ(entries[2].Content, PatternBytes(9100, 3));
}

INSTANTIATE_TEST_SUITE_P(Sizes, ReplaceBySize,
                         ::testing::Values(0, 999, 1000, 2500, 8193, 8205, 9000, 20000));

TEST_F(Replace, ReplaceEntryWritesTheWorkFileWhole) {
    Open(ThreeEntries());
    ListWavs({Wav("b.wav", PatternBytes(2500, 6))});
    Session.SelectAllAggLines();
    ASSERT_TRUE(Session.PrepareWorkFolder());
    ASSERT_TRUE(Archive.OpenAndExtractSelected(Archive.TmpDir));
    Log.Lines.clear();

    EXPECT_TRUE(Session.ReplaceEntry(0));
    EXPECT_EQ(ReadBytes(Archive.TmpDir + "b.wav"), PatternBytes(2500, 6));
    EXPECT_EQ(Archive.EntArray[1].Record.DataSize, 2500u);
    EXPECT_EQ(Archive.EntArray[1].Record.TimeStamp, 200);
    EXPECT_EQ(Log.Lines, (TStrings{"Replacing b.wav", "Done"}));
    EXPECT_FALSE(Archive.StreamsOpen());
}

// Case counts: B.wav is not b.wav. The other lines are still replaced and the archive rebuilt.
TEST_F(Replace, NameDifferingInCaseIsNotFound) {
    Open(ThreeEntries());
    ListWavs({Wav("B.wav", PatternBytes(50, 7)), Wav("c.wav", PatternBytes(60, 8))});

    EXPECT_FALSE(Session.Replace());
    EXPECT_EQ(Box.Texts, TStrings{"B.wav is not found in agg file"});
    const auto entries = ReadArchive(ArchivePath);
    ASSERT_EQ(NamesOf(entries), (TStrings{"a.wav", "b.wav", "c.wav"}));
    EXPECT_EQ(entries[1].Content, PatternBytes(300, 2));
    EXPECT_EQ(entries[2].Content, PatternBytes(60, 8));
}

// Each line's file is its own folder plus its name, not the folder of the last WAV open, which
// here holds another b.wav.
TEST_F(Replace, EachLineTakesTheFileFromItsOwnFolder) {
    Open(ThreeEntries());
    ListWavs({Wav("b.wav", PatternBytes(111, 11), "one")});
    Wav("b.wav", PatternBytes(222, 22), "two");
    ListWavs({Wav("c.wav", PatternBytes(333, 33), "two")});
    ASSERT_EQ(Session.WavDir, qv::FolderPrefix((Temp.Path() / "two").string()));

    EXPECT_TRUE(Session.Replace());
    EXPECT_EQ(Box.Texts, TStrings{});
    const auto entries = ReadArchive(ArchivePath);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].Content, PatternBytes(111, 11));
    EXPECT_EQ(entries[2].Content, PatternBytes(333, 33));
}

TEST_F(Replace, WavThatCannotBeOpenedLeavesItsEntryAlone) {
    Open(ThreeEntries());
    const std::string gone = Wav("b.wav", PatternBytes(10, 4));
    ListWavs({gone, Wav("c.wav", PatternBytes(20, 5))});
    fs::remove(gone);

    EXPECT_FALSE(Session.Replace());
    EXPECT_EQ(Box.Texts, TStrings{"Cannot open " + gone});
    EXPECT_EQ(Archive.EntArray[1].Record.DataSize, 300u);
    const auto entries = ReadArchive(ArchivePath);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].Content, PatternBytes(300, 2));
    EXPECT_EQ(entries[2].Content, PatternBytes(20, 5));
}

// Sizes are 32-bit in the archive; a larger file must not be cut down to its low bits.
TEST_F(Replace, WavTooLargeForAnArchiveIsRefused) {
    Open(ThreeEntries());
    const std::string huge = Wav("b.wav", {});
    fs::resize_file(huge, static_cast<std::uintmax_t>(qv::MaxArchiveSize) + 1); // sparse
    ListWavs({huge, Wav("c.wav", PatternBytes(20, 5))});

    EXPECT_FALSE(Session.Replace());
    EXPECT_EQ(Box.Texts, TStrings{"File too large " + huge});
    const auto entries = ReadArchive(ArchivePath);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].Content, PatternBytes(300, 2));
    EXPECT_EQ(entries[2].Content, PatternBytes(20, 5));
}

// After a command the state serves the next one without reopening the archive.
TEST_F(Replace, SecondReplaceRunsOnTheRebuiltArchive) {
    Open(ThreeEntries());
    ListWavs({Wav("b.wav", PatternBytes(12000, 1))});
    ASSERT_TRUE(Session.Replace());
    ListWavs({Wav("a.wav", PatternBytes(40, 2))});
    WavLines.SetSelected(1, false); // b.wav

    EXPECT_TRUE(Session.Replace());
    EXPECT_EQ(Box.Texts, TStrings{});
    const auto entries = ReadArchive(ArchivePath);
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].Content, PatternBytes(40, 2));
    EXPECT_EQ(entries[1].Content, PatternBytes(12000, 1));
    EXPECT_EQ(entries[2].Content, PatternBytes(9100, 3));
}

} // namespace
} // namespace qvtest

#ifndef _WIN32 // a full disk made by the file-size limit
namespace qvtest {
namespace {

// A replace that breaks off after it gave an entry its new size (the next work file meets a
// full disk) leaves the table as the archive on disk is: the window's next commands, an extract
// and an add, work from the old sizes.
TEST_F(Replace, BrokenReplaceLeavesTheTableAsTheArchiveOnDisk) {
    const TBuiltArchive before = Open(ThreeEntries());
    ListWavs({Wav("a.wav", PatternBytes(100, 6)), Wav("c.wav", PatternBytes(50000, 7))});
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    const auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit full{20000, old.rlim_max};
    setrlimit(RLIMIT_FSIZE, &full);
    const bool replaced = Session.Replace();
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldSignal);
    ASSERT_FALSE(replaced);
    ASSERT_EQ(Box.Texts, TStrings{"Cannot write " + WorkFolder() + "/c.wav"});
    EXPECT_EQ(ReadBytes(ArchivePath), before.Bytes);

    Box.Texts.clear();
    Session.SelectAllAggLines();
    EXPECT_TRUE(Archive.ExtractToArchiveFolder());
    EXPECT_EQ(ReadBytes(Temp.File("a.wav")), PatternBytes(1500, 1));

    ListWavs({Wav("d.wav", PatternBytes(10, 8))});
    WavLines.SetSelected(0, false); // a.wav and c.wav
    WavLines.SetSelected(1, false);
    EXPECT_TRUE(Session.Add()) << (Box.Texts.empty() ? "" : Box.Texts.front());
    const auto entries = ReadArchive(ArchivePath);
    ASSERT_EQ(NamesOf(entries), (TStrings{"a.wav", "b.wav", "c.wav", "d.wav"}));
    EXPECT_EQ(ContentOf(entries, "a.wav"), PatternBytes(1500, 1));
    EXPECT_EQ(ContentOf(entries, "c.wav"), PatternBytes(9100, 3));
}

} // namespace
} // namespace qvtest
#endif
