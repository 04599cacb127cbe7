// Every entry size at the edges of the two data layouts: how the rebuild lays it out on disk,
// and that it comes back byte for byte through extraction, rebuild and extraction again.
#include "tests/archive/ArchiveTestKit.h"

namespace qvtest {
namespace {

// Checks entry data at the sizes where its layout changes from one header to two. One fixture
// sends three entries through extraction, rebuild, reload and a second extraction, and compares
// the rebuilt data area with streams computed from the contents alone. The other rebuilds a single
// entry and checks its header words against literal numbers. Both open the archive before
// preparing the work files and prepare those before the rewrite, because the rewrite takes its
// data from them.
struct TSizeCase {
    std::uint32_t Size;
    // Written as older tools did for 8194 to 8999 bytes: no second header.
    bool Legacy;
};

std::ostream& operator<<(std::ostream& out, const TSizeCase& c) {
    return out << c.Size << (c.Legacy ? " legacy" : "");
}

class EntrySize : public TArchiveTest, public ::testing::WithParamInterface<TSizeCase> {
protected:
    // The sized entry sits between two small ones, so a wrong span shifts the one after it.
    void SetUp() override {
        // Contents, Names and recordAt in the test run in parallel: one index stands for the same
        // entry in all three.
        Contents = {PatternBytes(3, 7), PatternBytes(GetParam().Size, 1), PatternBytes(7, 9)};
        Builder.Add("lead.wav", Contents[0]);
        Builder.Add("e.wav", Contents[1]).LegacyMidSize = GetParam().Legacy;
        Builder.Add("tail.wav", Contents[2]);
    }

    const std::vector<std::string> Names = {"lead.wav", "e.wav", "tail.wav"};
    std::vector<TBytes> Contents;
    TArchiveBuilder Builder;
};

TEST_P(EntrySize, ComesBackThroughExtractionRebuildAndExtractionAgain) {
    Builder.WriteTo(ArchivePath());
    ASSERT_TRUE(Archive.OpenArchive(ArchivePath()));
    ASSERT_TRUE(Box.Texts.empty()) << Box.Texts.front();

    ASSERT_TRUE(PrepareWorkFiles());
    for (std::size_t i = 0; i < Names.size(); ++i) {
        EXPECT_TRUE(FileHolds(WorkFolder() + Names[i], Contents[i]));
    }

    // The expected bytes below do not depend on Legacy, so an entry built without a second header
    // must come out in the same layout as any other of its size.
    ASSERT_TRUE(Archive.RewriteArchive()) << ::testing::PrintToString(Box.Texts);
    const TBytes rebuilt = ReadBytes(ArchivePath());
    // Directory: 28 + 16 + (24 + 9) + (24 + 6) + (24 + 9).
    const std::int32_t dataStart = 140;
    TByteWriter streams;
    std::vector<std::int32_t> offsets;
    for (const TBytes& content : Contents) {
        // The offset is taken before the stream is appended, so it is where that stream begins:
        // lead.wav at 140, then e.wav at 140 + 12 + 3 = 155. ExpectedStream needs it because a
        // split entry's first header holds a file offset.
        offsets.push_back(dataStart + static_cast<std::int32_t>(streams.Size()));
        streams.Raw(ExpectedStream(offsets.back(), content));
    }
    // A wrong length has to end the test here, since the range and the record reads below rely on
    // it.
    ASSERT_EQ(rebuilt.size(), dataStart + streams.Size());
    EXPECT_TRUE(SameBytes(TBytes(rebuilt.begin() + dataStart, rebuilt.end()), streams.Bytes));
    const std::size_t recordAt[] = {44, 77, 107};
    for (std::size_t i = 0; i < Names.size(); ++i) {
        // DataOffset is the last four bytes of the 24-byte record, hence + 20.
        EXPECT_EQ(Le32(rebuilt, recordAt[i] + 20), static_cast<std::uint32_t>(offsets[i]))
            << "DataOffset of " << Names[i];
    }

    // Loading again makes the second extraction go by the rebuilt directory; the new folder keeps
    // it apart from the first extraction's files.
    ASSERT_TRUE(Archive.OpenArchive(ArchivePath()));
    EXPECT_TRUE(Box.Texts.empty());
    const std::string again = Temp.Prefix() + "again/";
    EXPECT_TRUE(ExtractAllTo(again));
    for (std::size_t i = 0; i < Names.size(); ++i) {
        EXPECT_TRUE(FileHolds(again + Names[i], Contents[i]));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, EntrySize,
    ::testing::Values(TSizeCase{0, false}, TSizeCase{1, false}, TSizeCase{999, false},
                      TSizeCase{1000, false}, TSizeCase{8191, false}, TSizeCase{8192, false},
                      TSizeCase{8193, false}, TSizeCase{8194, false}, TSizeCase{8204, false},
                      TSizeCase{8205, false}, TSizeCase{8999, false}, TSizeCase{9000, false},
                      TSizeCase{9001, false}, TSizeCase{20000, false}, TSizeCase{8194, true},
                      TSizeCase{8204, true}, TSizeCase{8205, true}, TSizeCase{8600, true},
                      TSizeCase{8999, true}),
    [](const auto& test) {
        // The suffix keeps names unique, as sizes such as 8194 occur both with and without Legacy.
        return std::to_string(test.param.Size) + (test.param.Legacy ? "Legacy" : "");
    });

// The layouts spelled out where they change, on the rebuilt stream of a single entry at
// DataStart 74 (28 + 16 + 24 + 6 for "e.wav").
struct TLayoutCase {
    std::uint32_t Size;
    std::uint32_t First[3];  // first header
    std::int64_t SecondAt;   // file offset of the second header; -1: none
    std::uint32_t Second[3]; // second header
    std::size_t Length;      // file length
};

std::ostream& operator<<(std::ostream& out, const TLayoutCase& c) {
    return out << c.Size;
}

class EntryLayout : public TArchiveTest, public ::testing::WithParamInterface<TLayoutCase> {};

TEST_P(EntryLayout, HeadersSitWhereTheFormatPutsThem) {
    const TLayoutCase& c = GetParam();
    const TBytes content = PatternBytes(c.Size, 3);
    TArchiveBuilder builder;
    builder.Add("e.wav", content);
    builder.WriteTo(ArchivePath());
    ASSERT_TRUE(Archive.OpenArchive(ArchivePath()));
    ASSERT_TRUE(PrepareWorkFiles());
    ASSERT_TRUE(Archive.RewriteArchive());

    const TBytes bytes = ReadBytes(ArchivePath());
    ASSERT_EQ(bytes.size(), c.Length);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(Le32(bytes, 74 + 4 * k), c.First[k]) << "first header word " << k;
    }
    // With one header the content follows it unbroken, from 74 + 12 = 86 to the end of the file.
    if (c.SecondAt < 0) {
        EXPECT_TRUE(SameBytes(TBytes(bytes.begin() + 86, bytes.end()), content));
        return;
    }
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(Le32(bytes, c.SecondAt + 4 * k), c.Second[k]) << "second header word " << k;
    }
    // The second header takes the place of content bytes 8192 to 8203, which therefore move to the
    // end. Split cases have at least 8205 bytes, so this range exists.
    EXPECT_TRUE(SameBytes(TBytes(bytes.end() - 12, bytes.end()),
                          TBytes(content.begin() + 8192, content.begin() + 8204)))
        << "the displaced bytes close the stream";
}

// 8204 is the last size with one header. At 8205 the second header sits at 74 + 12 + 8192 = 8278
// and counts the 13 bytes left: one right after it and the 12 displaced ones. The file grows by
// those 12 header bytes.
INSTANTIATE_TEST_SUITE_P(
    Sizes, EntryLayout,
    ::testing::Values(
        TLayoutCase{0, {0, 0, 0}, -1, {}, 86},
        TLayoutCase{8192, {0, 8192, 8192}, -1, {}, 86 + 8192},
        TLayoutCase{8193, {0, 8193, 8193}, -1, {}, 86 + 8193},
        TLayoutCase{8194, {0, 8194, 8194}, -1, {}, 86 + 8194},
        TLayoutCase{8204, {0, 8204, 8204}, -1, {}, 86 + 8204},
        TLayoutCase{8205, {74 + 8204, 8192, 8192}, 74 + 8204, {0, 13, 13}, 86 + 8205 + 12},
        TLayoutCase{8999, {74 + 8204, 8192, 8192}, 74 + 8204, {0, 807, 807}, 86 + 8999 + 12},
        TLayoutCase{9000, {74 + 8204, 8192, 8192}, 74 + 8204, {0, 808, 808}, 86 + 9000 + 12}),
    [](const auto& test) { return std::to_string(test.param.Size); });

} // namespace
} // namespace qvtest
