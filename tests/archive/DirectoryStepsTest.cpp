// The steps of the directory loader on their own: the chain of chunks as it is read, where a
// chain that loops is cut off, which chunks share bytes, and how many entries the bytes allow.
#include "archive/DirectoryLoader.h"
#include "tests/archive/ArchiveTestKit.h"

namespace qvtest {
namespace {

using qv::TChunkSpan;
using qv::TDirectoryChain;

class DirectorySteps : public TArchiveTest {
protected:
    // Reads the headers and the chain of bytes written as the archive file.
    bool ReadChain(const TBytes& bytes, TDirectoryChain& chain) {
        WriteBytes(ArchivePath(), bytes);
        qv::TBinaryFile file;
        EXPECT_TRUE(file.OpenRead(ArchivePath()));
        qv::TAggHeader header;
        qv::TFirstDirHeader first;
        const std::int64_t size = file.Size();
        return qv::ReadDirectoryHeaders(file, size, header, first) &&
               qv::ReadChunkChain(file, size, header.DirOffset, first, chain);
    }
};

TEST_F(DirectorySteps, ChainIsReadAsBuilt) {
    TArchiveBuilder builder;
    builder.Add("a.wav", PatternBytes(5));   // 30 directory bytes
    builder.Add("bb.wav", PatternBytes(6));  // 31
    builder.Add("ccc.wav", PatternBytes(7)); // 32
    builder.ChunkSplits = {30 + 10, 21};
    const TBuiltArchive built = builder.Build();

    TDirectoryChain chain;
    ASSERT_TRUE(ReadChain(built.Bytes, chain));
    ASSERT_EQ(chain.Count, 3);
    EXPECT_EQ(chain.DirectoryBytes, 30 + 31 + 32);
    const std::int64_t used[] = {40, 21, 32};
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE("chunk " + std::to_string(c + 1));
        const TChunkSpan& span = chain.Chunks[static_cast<std::size_t>(c)];
        EXPECT_EQ(span.Start, built.ChunkOffsets[static_cast<std::size_t>(c)]);
        EXPECT_EQ(span.Payload, span.Start + (c == 0 ? 16 : 12));
        EXPECT_EQ(span.Used, used[c]);
    }
    EXPECT_EQ(chain.Headers[0].NextChunk, built.ChunkOffsets[2]);
    EXPECT_EQ(chain.Headers[1].NextChunk, 0);
    EXPECT_FALSE(qv::ChunksOverlap(chain));
}

// A chunk that names itself as the next one is read up to the limit of chunks, no further.
TEST_F(DirectorySteps, LoopingChainStopsAtTheLimit) {
    TArchiveBuilder builder;
    builder.Add("a.wav", PatternBytes(5));
    builder.Add("bb.wav", PatternBytes(6));
    builder.ChunkSplits = {30};
    const TBuiltArchive built = builder.Build();
    TBytes bytes = built.Bytes;
    Patch32(bytes, static_cast<std::size_t>(built.ChunkOffsets[1]),
            static_cast<std::uint32_t>(built.ChunkOffsets[1]));
    TDirectoryChain chain;
    EXPECT_FALSE(ReadChain(bytes, chain));
    EXPECT_EQ(chain.Count, qv::MaxDirChunks);
}

struct TOverlapCase {
    const char* Name;
    std::vector<TChunkSpan> Chunks; // Start, Payload, Used
    bool Overlap;
};

void PrintTo(const TOverlapCase& c, std::ostream* out) {
    *out << c.Name;
}

TDirectoryChain ChainOf(const std::vector<TChunkSpan>& chunks) {
    TDirectoryChain chain;
    for (const TChunkSpan& span : chunks) {
        chain.Chunks[static_cast<std::size_t>(chain.Count++)] = span;
        chain.DirectoryBytes += span.Used;
    }
    return chain;
}

class ChunkOverlap : public ::testing::TestWithParam<TOverlapCase> {};

TEST_P(ChunkOverlap, IsFoundWhereTwoChunksShareAByte) {
    EXPECT_EQ(qv::ChunksOverlap(ChainOf(GetParam().Chunks)), GetParam().Overlap);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChunkOverlap,
    ::testing::Values(
        TOverlapCase{"BackToBack", {{28, 44, 30}, {74, 86, 31}}, false},
        TOverlapCase{"WithAGap", {{28, 44, 10}, {200, 212, 5}}, false},
        TOverlapCase{"LaterChunkFirstInTheFile", {{100, 116, 10}, {60, 72, 28}}, false},
        TOverlapCase{"EmptyChunkRightAfterAnother", {{28, 44, 30}, {74, 86, 0}}, false},
        TOverlapCase{"HeaderInsideTheFirstPayload", {{28, 44, 30}, {70, 82, 10}}, true},
        TOverlapCase{"EmptyChunkInsideAnother", {{28, 44, 30}, {60, 72, 0}}, true},
        TOverlapCase{"PayloadReachingTheFirstHeader", {{100, 116, 10}, {60, 72, 29}}, true},
        TOverlapCase{"SameChunkTwice", {{28, 44, 30}, {74, 86, 10}, {74, 86, 10}}, true},
        TOverlapCase{"FirstInTheArchiveHeader", {{20, 36, 4}}, true},
        TOverlapCase{"LaterInTheArchiveHeader", {{100, 116, 0}, {16, 28, 4}}, true}),
    [](const auto& test) { return std::string(test.param.Name); });

// Every entry takes at least its record and a NUL: 25 bytes.
TEST(EntryCountFit, CountsWhatTheBytesCanHold) {
    const TDirectoryChain chain = ChainOf({{28, 44, 50}, {94, 106, 24}});
    EXPECT_TRUE(qv::CountFitsDirectory(0, chain));
    EXPECT_TRUE(qv::CountFitsDirectory(2, chain));
    EXPECT_FALSE(qv::CountFitsDirectory(3, chain)) << "74 bytes hold two entries";
    EXPECT_FALSE(qv::CountFitsDirectory(-1, chain));
}

} // namespace
} // namespace qvtest
