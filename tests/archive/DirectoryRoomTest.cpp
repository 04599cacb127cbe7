// Rebuilds whose records do not fit the loaded chunks' capacities: the directory gets room,
// and the archive written still follows the format (whole records only, at most 15 chunks,
// none without a record), loads back with every entry, and comes out the same when rebuilt
// once more.
#include "tests/archive/ArchiveTestKit.h"

#include <filesystem>
#include <functional>

namespace qvtest {
namespace {

namespace fs = std::filesystem;

struct TRoomCase {
    const char* Name;
    std::function<TArchiveBuilder()> Make;
    bool AddEntry; // an entry added in memory, as the add command does, before the rebuild
};

std::ostream& operator<<(std::ostream& out, const TRoomCase& c) {
    return out << c.Name;
}

TArchiveBuilder Names(int count, std::size_t nameChars) {
    TArchiveBuilder builder;
    for (int j = 0; j < count; ++j) {
        std::string name = std::to_string(j) + ".wav";
        name = std::string(nameChars - std::min(nameChars, name.size()), 'e') + name;
        builder.Add(name,
                    PatternBytes(static_cast<std::size_t>(10 + 97 * j), static_cast<unsigned>(j)));
    }
    return builder;
}

const TRoomCase RoomCases[] = {
    // Chunks of 37 directory bytes over records of 32 cut one record or name in every chunk;
    // each chunk's capacity is its used bytes, too small for the whole records.
    {"ChunksFilledByCuttingRecords",
     [] {
         TArchiveBuilder builder = Names(20, 7);
         builder.ChunkSplits.assign(14, 37);
         return builder;
     },
     false},
    {"FirstChunkSmallerThanOneRecord",
     [] {
         TArchiveBuilder builder = Names(3, 7);
         builder.ChunkCapacities = {10};
         return builder;
     },
     false},
    {"MiddleChunkOfCapacityZero",
     [] {
         TArchiveBuilder builder = Names(3, 7);
         builder.ChunkSplits = {32, 32};
         builder.ChunkCapacities = {64, 0, 100};
         return builder;
     },
     false},
    {"FifteenChunksOfCapacityOne",
     [] {
         TArchiveBuilder builder = Names(15, 9);
         builder.ChunkSplits.assign(14, 34);
         builder.ChunkCapacities.assign(15, 1);
         return builder;
     },
     false},
    {"EntryAddedToFullChunks",
     [] {
         TArchiveBuilder builder = Names(2, 7);
         builder.ChunkSplits = {32};
         return builder;
     },
     true},
    {"EntryAddedToFifteenFullChunks",
     [] {
         TArchiveBuilder builder = Names(15, 9);
         builder.ChunkSplits.assign(14, 34);
         return builder;
     },
     true},
};

class DirectoryRoom : public TArchiveTest, public ::testing::WithParamInterface<TRoomCase> {};

TEST_P(DirectoryRoom, RebuiltArchiveFollowsTheFormatAndKeepsEveryEntry) {
    const TRoomCase& c = GetParam();
    const TArchiveBuilder builder = c.Make();
    builder.WriteTo(ArchivePath());
    ASSERT_TRUE(Archive.OpenArchive(ArchivePath()));
    ASSERT_TRUE(PrepareWorkFiles());

    std::vector<std::string> names;
    std::vector<TBytes> contents;
    for (const TFixtureEntry& e : builder.Entries) {
        names.push_back(e.Name);
        contents.push_back(e.Content);
    }
    if (c.AddEntry) {
        qv::TOCArray slot;
        slot.Name = "zz-added-entry.wav";
        contents.push_back(PatternBytes(9001, 99));
        slot.Record.NameLen = static_cast<std::int32_t>(slot.Name.size() + 1);
        slot.Record.DataSize = static_cast<std::uint32_t>(contents.back().size());
        WriteBytes(WorkFolder() + slot.Name, contents.back());
        names.push_back(slot.Name);
        Archive.EntArray.push_back(slot);
        Lines.Add(slot.Name);
    }

    ASSERT_TRUE(Archive.RewriteArchive()) << ::testing::PrintToString(Box.Texts);
    EXPECT_TRUE(Box.Texts.empty());

    const TBytes bytes = ReadBytes(ArchivePath());
    const TParsedDirectory dir = ParseWholeRecordDirectory(bytes);
    ASSERT_FALSE(HasFailure());
    EXPECT_LE(dir.Chunks.size(), 15u);
    for (const TParsedChunk& chunk : dir.Chunks) {
        EXPECT_FALSE(chunk.Records.empty()) << "chunk at " << chunk.Offset << " holds no record";
    }
    const std::vector<TParsedRecord> records = dir.Records();
    EXPECT_EQ(dir.EntCount, static_cast<std::int32_t>(names.size()));
    ASSERT_EQ(records.size(), names.size());
    TByteWriter streams;
    for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(records[i].Name, names[i]);
        EXPECT_EQ(records[i].DataSize, contents[i].size());
        EXPECT_EQ(records[i].DataOffset, dir.End + static_cast<std::int64_t>(streams.Size()))
            << "streams follow the directory back to back";
        streams.Raw(ExpectedStream(records[i].DataOffset, contents[i]));
    }
    EXPECT_TRUE(SameBytes(TBytes(bytes.begin() + dir.End, bytes.end()), streams.Bytes));

    // The archive loads back whole, and a second rebuild finds the room the first one made.
    ASSERT_TRUE(Archive.OpenArchive(ArchivePath()));
    EXPECT_TRUE(Box.Texts.empty());
    EXPECT_EQ(LineTexts(), names);
    ASSERT_TRUE(PrepareWorkFiles());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_TRUE(FileHolds(WorkFolder() + names[i], contents[i]));
    }
    ASSERT_TRUE(Archive.RewriteArchive());
    EXPECT_TRUE(SameBytes(ReadBytes(ArchivePath()), bytes));
}

INSTANTIATE_TEST_SUITE_P(Cases, DirectoryRoom, ::testing::ValuesIn(RoomCases),
                         [](const auto& test) { return std::string(test.param.Name); });

} // namespace
} // namespace qvtest
