// Archives whose header or directory is damaged: the load stops with one message naming the
// archive, and no part of it (nor of the archive loaded before) stays loaded.
#include "tests/archive/ArchiveTestKit.h"

#include <functional>

namespace qvtest {
namespace {

// The plain archive that most cases damage: a.wav (record at 44, name at 68) and bb.wav
// (record at 74, name at 98) in one chunk at 28, data from 105.
TArchiveBuilder TwoEntries() {
    TArchiveBuilder builder;
    builder.Add("a.wav", PatternBytes(100, 1));
    builder.Add("bb.wav", PatternBytes(200, 2));
    return builder;
}

TBytes Patched(TArchiveBuilder builder, std::size_t at, std::uint32_t value) {
    TBytes bytes = builder.Build().Bytes;
    Patch32(bytes, at, value);
    return bytes;
}

// The same entries over two chunks, bb.wav's record opening the second one (at 74).
TArchiveBuilder TwoChunks() {
    TArchiveBuilder builder = TwoEntries();
    builder.ChunkSplits = {30};
    return builder;
}

TBytes FirstBytes(std::size_t count) {
    TBytes bytes = TwoEntries().Build().Bytes;
    bytes.resize(count);
    return bytes;
}

struct TMalformedCase {
    const char* Name;
    std::function<TBytes()> Make;
};

std::ostream& operator<<(std::ostream& out, const TMalformedCase& c) {
    return out << c.Name;
}

const TMalformedCase MalformedCases[] = {
    {"NameLenZero", [] { return Patched(TwoEntries(), 44, 0); }},
    {"NameLenNegative", [] { return Patched(TwoEntries(), 74, 0xFFFFFFFFu); }},
    {"NameLen81",
     [] {
         TArchiveBuilder builder = TwoEntries();
         builder.Add(std::string(80, 'n'), PatternBytes(3));
         return builder.Build().Bytes;
     }},
    {"NameLenHuge", [] { return Patched(TwoEntries(), 44, 0x7FFFFFFFu); }},
    {"MoreRecordsThanEntCount",
     [] {
         TArchiveBuilder builder = TwoEntries();
         builder.EntCount = 1;
         return builder.Build().Bytes;
     }},
    {"RecordsButEntCountZero",
     [] {
         TArchiveBuilder builder = TwoEntries();
         builder.EntCount = 0;
         return builder.Build().Bytes;
     }},
    // The directory's bytes could hold three records, so only the count of records found
    // tells that a slot would stay empty.
    {"EntCountAboveTheRecordsFound",
     [] {
         TArchiveBuilder builder;
         builder.Add(std::string(40, 'p') + ".wav", PatternBytes(10));
         builder.Add(std::string(40, 'q') + ".wav", PatternBytes(10));
         builder.EntCount = 3;
         return builder.Build().Bytes;
     }},
    {"EntCountNegative",
     [] {
         TArchiveBuilder builder = TwoEntries();
         builder.EntCount = -1;
         return builder.Build().Bytes;
     }},
    {"EntCountHuge",
     [] {
         TArchiveBuilder builder = TwoEntries();
         builder.EntCount = 0x7FFFFFFF;
         return builder.Build().Bytes;
     }},
    {"LastChunkEndsInsideARecord", [] { return Patched(TwoEntries(), 32, 4 + 30 + 10); }},
    {"LastChunkEndsInsideAName", [] { return Patched(TwoEntries(), 32, 4 + 30 + 24 + 3); }},
    {"LastChunkOfSeveralEndsInsideARecord",
     [] {
         TArchiveBuilder builder = TwoChunks();
         const TBuiltArchive built = builder.Build();
         TBytes bytes = built.Bytes;
         Patch32(bytes, built.ChunkOffsets[1] + 4, 20);
         return bytes;
     }},
    {"RecordAndItsOwnNameBothCut",
     [] {
         TArchiveBuilder builder = TwoEntries();
         builder.ChunkSplits = {30 + 10, 14 + 3};
         return builder.Build().Bytes;
     }},
    {"SixteenChunks",
     [] {
         TArchiveBuilder builder;
         for (int j = 0; j < 16; ++j) {
             builder.Add("e" + std::to_string(j % 10) + ".wav", PatternBytes(4));
         }
         builder.ChunkSplits.assign(15, 24 + 7);
         return builder.Build().Bytes;
     }},
    {"ChainLoopsOnItself",
     [] {
         const TBuiltArchive built = TwoChunks().Build();
         TBytes bytes = built.Bytes;
         Patch32(bytes, built.ChunkOffsets[1], static_cast<std::uint32_t>(built.ChunkOffsets[1]));
         return bytes;
     }},
    {"ChainLoopsBackToTheFirstChunk",
     [] {
         const TBuiltArchive built = TwoChunks().Build();
         TBytes bytes = built.Bytes;
         Patch32(bytes, built.ChunkOffsets[1], 28);
         return bytes;
     }},
    {"DirOffsetAtTheEndOfTheFile",
     [] {
         TBytes bytes = TwoEntries().Build().Bytes;
         Patch32(bytes, 24, static_cast<std::uint32_t>(bytes.size()));
         return bytes;
     }},
    {"DirOffsetWithTheHeaderHalfOutside",
     [] {
         TBytes bytes = TwoEntries().Build().Bytes;
         Patch32(bytes, 24, static_cast<std::uint32_t>(bytes.size() - 8));
         return bytes;
     }},
    {"DirOffsetNegative", [] { return Patched(TwoEntries(), 24, 0xFFFFFFF0u); }},
    {"NextChunkOutsideTheFile",
     [] {
         TBytes bytes = TwoChunks().Build().Bytes;
         Patch32(bytes, 28, static_cast<std::uint32_t>(bytes.size() - 4));
         return bytes;
     }},
    {"NextChunkNegative", [] { return Patched(TwoChunks(), 28, 0xFFFFFFF4u); }},
    {"FirstUsedBytesOutsideTheFile", [] { return Patched(TwoEntries(), 32, 0x7FFFFFF0u); }},
    {"FirstUsedBytesWithoutRoomForTheCount", [] { return Patched(TwoEntries(), 32, 3); }},
    {"FirstUsedBytesNegative", [] { return Patched(TwoEntries(), 32, 0xFFFFFFFFu); }},
    {"LaterUsedBytesOutsideTheFile",
     [] {
         const TBuiltArchive built = TwoChunks().Build();
         TBytes bytes = built.Bytes;
         Patch32(bytes, built.ChunkOffsets[1] + 4, static_cast<std::uint32_t>(bytes.size()));
         return bytes;
     }},
    {"LaterUsedBytesNegative",
     [] {
         const TBuiltArchive built = TwoChunks().Build();
         TBytes bytes = built.Bytes;
         Patch32(bytes, built.ChunkOffsets[1] + 4, 0xFFFFFFFFu);
         return bytes;
     }},
    {"EmptyFile", [] { return TBytes{}; }},
    {"ShorterThanItsHeader", [] { return FirstBytes(27); }},
    {"HeaderOnly", [] { return FirstBytes(28); }},
    {"DirectoryHeaderCut", [] { return FirstBytes(40); }},
    {"DirectoryCut", [] { return FirstBytes(80); }},
};

class MalformedArchive : public TArchiveTest,
                         public ::testing::WithParamInterface<TMalformedCase> {};

TEST_P(MalformedArchive, StopsWithAMessageAndLeavesNoArchiveLoaded) {
    // An archive loaded before shows that nothing of it survives either.
    TArchiveBuilder before = TwoEntries();
    before.Add("before.wav", PatternBytes(9));
    before.WriteTo(Temp.File("before.agg"));
    ASSERT_TRUE(Archive.OpenArchive(Temp.File("before.agg")));

    const TBytes bytes = GetParam().Make();
    WriteBytes(ArchivePath(), bytes);
    EXPECT_FALSE(Archive.OpenArchive(ArchivePath()));

    EXPECT_EQ(Box.Texts, std::vector<std::string>{"Damaged agg file " + ArchivePath()});
    EXPECT_TRUE(Log.Lines.empty());
    EXPECT_FALSE(Archive.IsLoaded());
    EXPECT_EQ(Lines.Count(), 0);
    EXPECT_TRUE(Archive.EntArray.empty());
    EXPECT_EQ(Archive.EntCount(), 0);
    EXPECT_TRUE(SameBytes(ReadBytes(ArchivePath()), bytes)) << "the archive is only read";
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedArchive, ::testing::ValuesIn(MalformedCases),
                         [](const auto& info) { return std::string(info.param.Name); });

// The largest name (79 characters, NameLen 80) is no damage: the limit is one past it.
using NameLimit = TArchiveTest;

TEST_F(NameLimit, NameOfSeventyNineCharactersLoads) {
    TArchiveBuilder builder = TwoEntries();
    builder.Add(std::string(79, 'n'), PatternBytes(3));
    ASSERT_TRUE(OpenBytes(builder.Build().Bytes));
    EXPECT_TRUE(Box.Texts.empty());
    EXPECT_EQ(Lines.Text(2), std::string(79, 'n'));
}

} // namespace
} // namespace qvtest
