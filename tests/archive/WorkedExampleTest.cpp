// The archives of the format's worked examples, byte for byte: loading them, extracting from
// them and rebuilding them into the same layout.
#include "tests/archive/ArchiveTestKit.h"

#include <filesystem>

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// One entry as the tests expect to read it back. Name is held without its end byte, so NameLen on
// disk is its length plus one: 6 for a.wav, which with the 24 fixed bytes makes a record of 30
// bytes.
struct TExampleEntry {
    std::string Name;
    std::size_t Size;
    std::int32_t TimeStamp;
    // The two reserved words differ within each entry, so a loader or writer that swapped them
    // would fail the comparison.
    std::uint32_t Reserved1;
    std::uint32_t Reserved2;
};

const TExampleEntry ExampleEntries[] = {
    {"a.wav", 100, 1111111111, 0xA1A1A1A1u, 0x0A0A0A0Au},
    {"bb.wav", 20000, 1222222222, 7u, 0xFFFFFFFFu},
    {"ccc.wav", 50, -5, 0u, 0x12345678u},
};

// Words 0 to 5 of the header are not interpreted and must come back as loaded.
const std::uint32_t HeaderWords[6] = {0x11111111u, 2u, 0xDEADBEEFu, 0u, 5u, 0xFFFFFFFFu};

struct TExampleLayout {
    const char* Name;
    int EntryCount;
    // Entries in each chunk, in directory order. They must add up to EntryCount, because
    // ExampleArchive runs one entry index through all chunks.
    std::vector<int> PerChunk;
    // Where each chunk's 12-byte header starts. Chunks follow each other by used bytes, not by
    // capacity: 28 + 12 + 34 = 74, although the first chunk of TwoChunksOf64And100 has a capacity
    // of 64.
    std::vector<std::int32_t> ChunkOffsets;
    std::vector<qv::TChunkHeader> Chunks; // as on disk; ChunkSize is the loaded capacity
    // Absolute offset of each entry's stream. The first follows the last used directory byte, 117
    // + 12 + 32 = 161 with three chunks; the 12-byte header and 100 bytes of a.wav then put the
    // next one at 273.
    std::vector<std::int32_t> DataOffsets;
    // A record that opens a later chunk is expected at the offset of that chunk's header, 74, and
    // not at its own first byte, 86.
    std::vector<std::int32_t> RecordPos;
    std::size_t Length;
};

std::ostream& operator<<(std::ostream& out, const TExampleLayout& layout) {
    return out << layout.Name;
}

const TExampleLayout Layouts[] = {
    {"OneChunkOfCapacity1000", 2, {2}, {28}, {{0, 65, 1000}}, {105, 217}, {44, 74}, 20241},
    {"TwoChunksOf64And100",
     2,
     {1, 1},
     {28, 74},
     {{74, 34, 64}, {0, 31, 100}},
     {117, 229},
     {44, 74},
     20253},
    // a.wav fills chunk 1 exactly (4 + 30 = 34) and stays there.
    {"RecordFillsChunkExactly",
     2,
     {1, 1},
     {28, 74},
     {{74, 34, 34}, {0, 31, 100}},
     {117, 229},
     {44, 74},
     20253},
    // a.wav and bb.wav fill chunk 1 exactly (4 + 30 + 31 = 65): bb.wav stays there too.
    {"TwoRecordsFillChunkExactly",
     3,
     {2, 1},
     {28, 105},
     {{105, 65, 65}, {0, 32, 100}},
     {149, 261, 20285},
     {44, 74, 105},
     20347},
    {"ThreeChunksOf64And40And100",
     3,
     {1, 1, 1},
     {28, 74, 117},
     {{74, 34, 64}, {117, 31, 40}, {0, 32, 100}},
     {161, 273, 20297},
     {44, 74, 117},
     20359},
};

std::vector<TBytes> Contents(int count, unsigned seed) {
    std::vector<TBytes> contents;
    for (int i = 0; i < count; ++i) {
        // Entry i is made from seed + i, so no two entries of one archive share a seed. The count
        // may not exceed the three rows of ExampleEntries.
        contents.push_back(PatternBytes(ExampleEntries[i].Size, seed + static_cast<unsigned>(i)));
    }
    return contents;
}

// The archive of a layout, written out from its literal offsets.
TBytes ExampleArchive(const TExampleLayout& layout, const std::vector<TBytes>& contents) {
    TByteWriter out;
    for (std::uint32_t word : HeaderWords) {
        out.Put32(word);
    }
    // The seventh word, at byte 24, is the offset of the first chunk, which starts right behind
    // it.
    out.Put32(28);
    int entry = 0;
    for (std::size_t c = 0; c < layout.Chunks.size(); ++c) {
        // The layout's literal offsets are checked against what was really written. These checks
        // are EXPECT because an ASSERT returns without a value, which does not compile in a
        // function that returns bytes.
        EXPECT_EQ(out.Size(), static_cast<std::size_t>(layout.ChunkOffsets[c]));
        const qv::TChunkHeader& chunk = layout.Chunks[c];
        out.Header(chunk.NextChunk, chunk.UsedBytes, chunk.ChunkSize);
        // The entry count stands in the first chunk only and is part of its used bytes, hence 65
        // and not 61 in the first layout.
        if (c == 0) {
            out.Put32(static_cast<std::uint32_t>(layout.EntryCount));
        }
        for (int k = 0; k < layout.PerChunk[c]; ++k, ++entry) {
            const TExampleEntry& e = ExampleEntries[entry];
            out.Record(static_cast<std::int32_t>(e.Name.size() + 1),
                       static_cast<std::uint32_t>(e.Size), e.TimeStamp, e.Reserved1, e.Reserved2,
                       layout.DataOffsets[entry]);
            out.Name(e.Name);
        }
    }
    for (int i = 0; i < layout.EntryCount; ++i) {
        EXPECT_EQ(out.Size(), static_cast<std::size_t>(layout.DataOffsets[i]));
        // The stream depends on its own offset, because the link from its first part to its second
        // is an absolute file position.
        out.Raw(ExpectedStream(layout.DataOffsets[i], contents[i]));
    }
    EXPECT_EQ(out.Size(), layout.Length);
    return out.Bytes;
}

// The layout table of the format, checked on its own numbers, so that the expected archives
// above rest on the table and not only on ExpectedStream.
TEST(WorkedExample, ExpectedArchiveMatchesTheFormatsTable) {
    const std::vector<TBytes> contents = Contents(2, 1);
    const TBytes bytes = ExampleArchive(Layouts[0], contents);
    ASSERT_EQ(bytes.size(), 20241u);
    EXPECT_EQ(Le32(bytes, 24), 28u);
    EXPECT_EQ(Le32(bytes, 32), 65u);
    EXPECT_EQ(Le32(bytes, 40), 2u);
    EXPECT_EQ(Le32(bytes, 64), 105u); // DataOffset of a.wav
    EXPECT_EQ(Le32(bytes, 94), 217u); // DataOffset of bb.wav
    // Each stream header is the offset of the next part, or 0 for the last, and then the size of
    // this part twice. The 20000 bytes of bb.wav are split after 8192, so the second header lies
    // at 217 + 12 + 8192 = 8421 and covers the other 11808.
    const std::uint32_t aHeader[] = {0, 100, 100};
    const std::uint32_t bbFirst[] = {8421, 8192, 8192};
    const std::uint32_t bbSecond[] = {0, 11808, 11808};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(Le32(bytes, 105 + 4 * k), aHeader[k]);
        EXPECT_EQ(Le32(bytes, 217 + 4 * k), bbFirst[k]);
        EXPECT_EQ(Le32(bytes, 8421 + 4 * k), bbSecond[k]);
    }
    // The second part is not stored in plain order: its first 12 bytes, 8192 to 8203 of the
    // content, stand at its very end, and the content from 8204 on begins right behind the header
    // at 8433.
    EXPECT_TRUE(SameBytes(TBytes(bytes.begin() + 20229, bytes.end()),
                          TBytes(contents[1].begin() + 8192, contents[1].begin() + 8204)));
    EXPECT_TRUE(SameBytes(TBytes(bytes.begin() + 8433, bytes.begin() + 20229),
                          TBytes(contents[1].begin() + 8204, contents[1].end())));
}

class WorkedExampleLayout : public TArchiveTest,
                            public ::testing::WithParamInterface<TExampleLayout> {};

TEST_P(WorkedExampleLayout, LoadsEveryEntryWithItsRecordAndPosition) {
    const TExampleLayout& layout = GetParam();
    ASSERT_TRUE(OpenBytes(ExampleArchive(layout, Contents(layout.EntryCount, 1))));

    EXPECT_TRUE(Box.Texts.empty());
    EXPECT_TRUE(Log.Lines.empty()) << "the loader writes no event log line";
    std::vector<std::string> names;
    for (int i = 0; i < layout.EntryCount; ++i) {
        names.push_back(ExampleEntries[i].Name);
    }
    EXPECT_EQ(LineTexts(), names);
    // This must stop the test on a mismatch, since the loop below indexes EntArray by the expected
    // count.
    ASSERT_EQ(Archive.EntArray.size(), names.size());
    EXPECT_EQ(Archive.EntCount(), layout.EntryCount);
    for (int i = 0; i < layout.EntryCount; ++i) {
        SCOPED_TRACE(names[i]);
        const qv::TOCArray& slot = Archive.EntArray[i];
        const TExampleEntry& e = ExampleEntries[i];
        EXPECT_EQ(slot.Name, e.Name);
        EXPECT_EQ(slot.Record.NameLen, static_cast<std::int32_t>(e.Name.size() + 1));
        EXPECT_EQ(slot.Record.DataSize, e.Size);
        EXPECT_EQ(slot.Record.TimeStamp, e.TimeStamp);
        EXPECT_EQ(slot.Record.Reserved1, e.Reserved1);
        EXPECT_EQ(slot.Record.Reserved2, e.Reserved2);
        EXPECT_EQ(slot.Record.DataOffset, layout.DataOffsets[i]);
        EXPECT_EQ(slot.RecordPos, layout.RecordPos[i]);
        EXPECT_EQ(slot.Problem, qv::EEntryProblem::None);
    }
    ASSERT_EQ(Archive.ChunkCount(), static_cast<int>(layout.Chunks.size()));
    EXPECT_EQ(Archive.FirstChunkHeader().Chunk.NextChunk, layout.Chunks[0].NextChunk);
    EXPECT_EQ(Archive.FirstChunkHeader().Chunk.UsedBytes, layout.Chunks[0].UsedBytes);
    EXPECT_EQ(Archive.FirstChunkHeader().Chunk.ChunkSize, layout.Chunks[0].ChunkSize);
    // The first chunk is reached through FirstChunkHeader above, so the loop over the others
    // starts at 1.
    for (std::size_t c = 1; c < layout.Chunks.size(); ++c) {
        EXPECT_EQ(Archive.ChunkHeader(c).NextChunk, layout.Chunks[c].NextChunk);
        EXPECT_EQ(Archive.ChunkHeader(c).UsedBytes, layout.Chunks[c].UsedBytes);
        EXPECT_EQ(Archive.ChunkHeader(c).ChunkSize, layout.Chunks[c].ChunkSize);
    }
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(Archive.Header().Words[i], HeaderWords[i]);
    }
}

TEST_P(WorkedExampleLayout, ExtractionGivesBackEachContent) {
    const TExampleLayout& layout = GetParam();
    const std::vector<TBytes> contents = Contents(layout.EntryCount, 1);
    ASSERT_TRUE(OpenBytes(ExampleArchive(layout, contents)));
    // The entry names are appended directly, so the path has to end with the slash.
    const std::string out = Temp.Prefix() + "out/";
    EXPECT_TRUE(ExtractAllTo(out));
    for (int i = 0; i < layout.EntryCount; ++i) {
        EXPECT_TRUE(FileHolds(out + ExampleEntries[i].Name, contents[i]));
    }
    EXPECT_TRUE(Box.Texts.empty());
}

// New content of the same sizes goes through the work folder; the rebuilt archive is the
// layout again, byte for byte, with that content.
TEST_P(WorkedExampleLayout, RebuildWritesExactlyTheLayout) {
    const TExampleLayout& layout = GetParam();
    ASSERT_TRUE(OpenBytes(ExampleArchive(layout, Contents(layout.EntryCount, 1))));
    // Other seeds but the same sizes: a rebuild that took its data from the old archive would
    // fail, while every offset of the layout still holds.
    const std::vector<TBytes> fresh = Contents(layout.EntryCount, 50);
    ASSERT_TRUE(UseWorkFolder(WorkFolder()));
    for (int i = 0; i < layout.EntryCount; ++i) {
        WriteBytes(WorkFolder() + ExampleEntries[i].Name, fresh[i]);
    }

    ASSERT_TRUE(Archive.RewriteArchive()) << ::testing::PrintToString(Box.Texts);

    EXPECT_TRUE(SameBytes(ReadBytes(ArchivePath()), ExampleArchive(layout, fresh)));
    EXPECT_TRUE(Box.Texts.empty());
    EXPECT_FALSE(fs::exists(WorkFolder())) << "work files deleted and the folder removed";
    for (int i = 0; i < layout.EntryCount; ++i) {
        // The entries in memory must agree with the file just written, not only the file with the
        // layout.
        EXPECT_EQ(Archive.EntArray[i].Record.DataOffset, layout.DataOffsets[i]);
    }
    for (std::size_t c = 0; c < layout.PerChunk.size(); ++c) {
        EXPECT_EQ(Archive.RecordsInChunk(c), layout.PerChunk[c]) << "chunk " << c + 1;
    }
    EXPECT_EQ(Archive.FirstStreamOffset(), layout.DataOffsets[0]);
}

// GoogleTest accepts only letters, digits and underscores in these names, and each must be unique,
// so a new layout needs such a Name.
INSTANTIATE_TEST_SUITE_P(Layouts, WorkedExampleLayout, ::testing::ValuesIn(Layouts),
                         [](const auto& test) { return std::string(test.param.Name); });

using WorkedExampleRebuild = TArchiveTest;

TEST_F(WorkedExampleRebuild, LogsEachStepInOrder) {
    ASSERT_TRUE(OpenBytes(ExampleArchive(Layouts[0], Contents(2, 1))));
    ASSERT_TRUE(PrepareWorkFiles());
    // Drops whatever opening and preparing logged, so that the comparison covers the lines of
    // RewriteArchive alone.
    Log.Lines.clear();
    ASSERT_TRUE(Archive.RewriteArchive());
    const std::vector<std::string> expected = {
        "Writing agg headers", "Done", "Packing a.wav", "Done", "Packing bb.wav", "Done"};
    EXPECT_EQ(Log.Lines, expected);
}

// A file that is no work file stays, and so does the work folder.
TEST_F(WorkedExampleRebuild, LeavesAWorkFolderThatHoldsOtherFiles) {
    ASSERT_TRUE(OpenBytes(ExampleArchive(Layouts[0], Contents(2, 1))));
    ASSERT_TRUE(PrepareWorkFiles());
    WriteBytes(WorkFolder() + "notes.txt", {1, 2, 3});
    ASSERT_TRUE(Archive.RewriteArchive());
    // The comparison with the whole set also shows that the work files of a.wav and bb.wav are
    // gone.
    EXPECT_EQ(FilesUnder(WorkFolder()), std::set<std::string>{"notes.txt"});
    EXPECT_TRUE(Box.Texts.empty());
}

} // namespace
} // namespace qvtest
