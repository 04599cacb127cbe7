// Loading directories whose records and names are cut wherever a chunk ends, over chains of up
// to 15 chunks; empty archives; and a second archive taking the place of the first.
#include "platform/EntryNames.h"
#include "tests/archive/ArchiveTestKit.h"

#include <filesystem>

namespace qvtest {
namespace {

class DirectoryLoader : public TArchiveTest {
protected:
    // Checks that the archive is loaded as the builder wrote it: every entry in directory
    // order, its record as stored, and where its record began.
    // The names as the engine holds them: the stored bytes, in the ANSI code page on Windows.
    void ExpectLoadedAsBuilt(const TArchiveBuilder& builder, const TBuiltArchive& built) {
        EXPECT_TRUE(Box.Texts.empty()) << Box.Texts.front();
        EXPECT_TRUE(Archive.IsLoaded());
        std::vector<std::string> names;
        for (const TFixtureEntry& e : builder.Entries) {
            std::string text;
            EXPECT_TRUE(qv::EntryNameText(e.Name, text)) << e.Name;
            names.push_back(text);
        }
        ASSERT_EQ(LineTexts(), names);
        ASSERT_EQ(Archive.EntArray.size(), builder.Entries.size());
        for (std::size_t i = 0; i < builder.Entries.size(); ++i) {
            SCOPED_TRACE("entry " + std::to_string(i));
            const TFixtureEntry& e = builder.Entries[i];
            const qv::TOCArray& slot = Archive.EntArray[i];
            EXPECT_EQ(slot.Name, names[i]);
            EXPECT_EQ(slot.Record.NameLen, static_cast<std::int32_t>(e.Name.size() + 1));
            EXPECT_EQ(slot.Record.DataSize, e.Content.size());
            EXPECT_EQ(slot.Record.TimeStamp, e.TimeStamp);
            EXPECT_EQ(slot.Record.Reserved1, e.Reserved1);
            EXPECT_EQ(slot.Record.Reserved2, e.Reserved2);
            EXPECT_EQ(slot.Record.DataOffset, built.DataOffsets[i]);
            EXPECT_EQ(slot.RecordPos, built.RecordPos[i]);
            EXPECT_EQ(slot.Problem, qv::EEntryProblem::None);
        }
        EXPECT_EQ(Archive.ChunkCount(), static_cast<int>(built.ChunkOffsets.size()));
        for (std::size_t c = 1; c < built.ChunkOffsets.size(); ++c) {
            const std::int32_t next =
                c + 1 < built.ChunkOffsets.size() ? built.ChunkOffsets[c + 1] : 0;
            EXPECT_EQ(Archive.ChunkHeader(c).NextChunk, next) << "chunk " << c + 1;
        }
    }

    // Adds entries whose names have lengths from 1 to 79 characters and bytes that are not
    // ASCII, in an order that is not sorted, with every word of the record set.
    static void AddVariedEntries(TArchiveBuilder& builder, int count) {
        for (int j = 0; j < count; ++j) {
            std::string name = "s" + std::to_string(j) + std::string(j % 7, '_') + ".wav";
            if (j == 1) {
                name = std::string(79, 'L');
            } else if (j == 2) {
                name = "\xC9t\xE9";
            } else if (j == 3) {
                name = "a";
            }
            TFixtureEntry& e = builder.Add(
                name, PatternBytes(static_cast<std::size_t>(j * 3 % 17), static_cast<unsigned>(j)));
            e.TimeStamp = 1000000 * j - 7;
            e.Reserved1 = 0x01010101u * static_cast<std::uint32_t>(j);
            e.Reserved2 = ~e.Reserved1;
        }
    }

    static std::vector<std::int64_t> RecordStarts(const TArchiveBuilder& builder) {
        std::vector<std::int64_t> starts;
        std::int64_t at = 0;
        for (const TFixtureEntry& e : builder.Entries) {
            starts.push_back(at);
            at += 24 + static_cast<std::int64_t>(e.Name.size()) + 1;
        }
        starts.push_back(at);
        return starts;
    }
};

// One cut at every position of the directory: k = 0 to 23 inside each record, every k inside
// each name, including the 79-character one.
TEST_F(DirectoryLoader, ReadsACutAtEveryPositionBetweenTwoChunks) {
    TArchiveBuilder builder;
    AddVariedEntries(builder, 5);
    const std::int64_t total = RecordStarts(builder).back();
    for (std::int64_t split = 0; split < total; ++split) {
        SCOPED_TRACE("first chunk holds " + std::to_string(split) + " directory bytes");
        builder.ChunkSplits = {static_cast<std::int32_t>(split)};
        const TBuiltArchive built = builder.Build();
        ASSERT_TRUE(OpenBytes(built.Bytes));
        ExpectLoadedAsBuilt(builder, built);
        if (HasFailure()) {
            return;
        }
    }
}

// Fifteen chunks with cuts of both kinds in most of them, chunks that hold nothing but a record
// or the rest of a name carried into them, and a cut record right after a carried one. The
// shift moves every cut through its record's 24 positions and its name's positions.
TEST_F(DirectoryLoader, ReadsFifteenChunksWithCutsInSeveral) {
    TArchiveBuilder builder;
    AddVariedEntries(builder, 24);
    const std::vector<std::int64_t> start = RecordStarts(builder);
    const auto nameLen = [&](int j) { return start[j + 1] - start[j] - 24; };
    for (int s = 0; s < 24; ++s) {
        SCOPED_TRACE("shift " + std::to_string(s));
        const std::int64_t bounds[] = {
            start[1] + s % 24,                    // record cut
            start[2],                             // chunk of the carried record alone
            start[4] + 24 + s % nameLen(4),       // name cut
            start[5],                             // chunk of the rest of a name alone
            start[6] + (s + 5) % 24,              // record cut
            start[7] + (s + 11) % 24,             // record cut after a carried record
            start[9] + 24 + (s + 1) % nameLen(9), // name cut
            start[10] + 24 + (s + 2) % nameLen(10),
            start[12] + (s + 17) % 24,
            start[14], // a chunk that ends right after a name
            start[15] + (s + 3) % 24,
            start[17] + 24 + (s + 4) % nameLen(17),
            start[19] + (s + 7) % 24,
            start[21] + 24 + (s + 9) % nameLen(21),
        };
        builder.ChunkSplits.clear();
        std::int64_t previous = 0;
        for (std::int64_t bound : bounds) {
            ASSERT_GT(bound, previous);
            builder.ChunkSplits.push_back(static_cast<std::int32_t>(bound - previous));
            previous = bound;
        }
        const TBuiltArchive built = builder.Build();
        ASSERT_EQ(built.ChunkOffsets.size(), 15u);
        ASSERT_TRUE(OpenBytes(built.Bytes));
        ExpectLoadedAsBuilt(builder, built);
        if (HasFailure()) {
            return;
        }
    }
}

TEST_F(DirectoryLoader, EmptyArchiveGivesNoLinesAndNoSlots) {
    TArchiveBuilder builder;
    const TBuiltArchive built = builder.Build();
    ASSERT_EQ(Le32(built.Bytes, 32), 4u) << "first chunk UsedBytes";
    ASSERT_TRUE(OpenBytes(built.Bytes));
    EXPECT_TRUE(Archive.IsLoaded());
    EXPECT_EQ(Lines.Count(), 0);
    EXPECT_TRUE(Archive.EntArray.empty());
    EXPECT_EQ(Archive.EntCount(), 0);
    EXPECT_TRUE(Box.Texts.empty());
}

TEST_F(DirectoryLoader, SecondArchiveReplacesListAndTableOfTheFirst) {
    TArchiveBuilder first;
    AddVariedEntries(first, 6);
    first.ChunkSplits = {40, 120};
    first.WriteTo(Temp.File("first.agg"));
    ASSERT_TRUE(Archive.OpenArchive(Temp.File("first.agg")));
    ASSERT_EQ(Lines.Count(), 6);
    Lines.SetSelected(0, true);

    TArchiveBuilder second;
    second.Add("zz.wav", PatternBytes(5));
    second.Add("b.wav", PatternBytes(9));
    const TBuiltArchive built = second.WriteTo(ArchivePath());
    ASSERT_TRUE(Archive.OpenArchive(ArchivePath()));
    EXPECT_EQ(Archive.AggFileName, ArchivePath());
    ExpectLoadedAsBuilt(second, built);
    EXPECT_FALSE(Lines.Selected(0));
    EXPECT_EQ(Archive.ChunkHeader(1).UsedBytes, 0) << "no chunk header of the first archive left";
    EXPECT_EQ(Archive.ChunkHeader(2).UsedBytes, 0);
}

// A file that cannot be opened leaves the archive loaded before as it was.
TEST_F(DirectoryLoader, MissingFileKeepsTheArchiveLoadedBefore) {
    TArchiveBuilder builder;
    AddVariedEntries(builder, 3);
    const TBuiltArchive built = builder.WriteTo(ArchivePath());
    ASSERT_TRUE(Archive.OpenArchive(ArchivePath()));

    const std::string missing = Temp.File("missing.agg");
    EXPECT_FALSE(Archive.OpenArchive(missing));
    EXPECT_EQ(Box.Texts, std::vector<std::string>{"Cannot open " + missing});
    Box.Texts.clear();
    EXPECT_EQ(Archive.AggFileName, ArchivePath());
    ExpectLoadedAsBuilt(builder, built);
}

// Loading the same archive again (after a rebuild that failed) keeps no table when the file has
// gone: the table would no longer match anything on disk.
TEST_F(DirectoryLoader, ReloadOfAVanishedArchiveKeepsNothing) {
    TArchiveBuilder builder;
    AddVariedEntries(builder, 3);
    builder.WriteTo(ArchivePath());
    ASSERT_TRUE(Archive.OpenArchive(ArchivePath()));
    std::filesystem::remove(ArchivePath());

    EXPECT_FALSE(Archive.Reload());
    EXPECT_EQ(Box.Texts, std::vector<std::string>{"Cannot open " + ArchivePath()});
    EXPECT_FALSE(Archive.IsLoaded());
    EXPECT_EQ(Lines.Count(), 0);
    EXPECT_TRUE(Archive.EntArray.empty());
}

} // namespace
} // namespace qvtest
