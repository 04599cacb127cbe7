// Entries whose data lies outside the archive, or whose name is no plain file name: reported
// when the archive loads, which still loads; skipped by the extraction, which goes on with the
// next entry and never writes outside its folder; and no rebuild is started over them.
#include "tests/archive/ArchiveTestKit.h"

#include "platform/Paths.h"

#include <filesystem>
#include <functional>

namespace qvtest {
namespace {

namespace fs = std::filesystem;

struct TBadEntryCase {
    const char* Name;
    std::string Entry; // the bad entry's name
    std::uint32_t Size;
    // Shapes the bad entry (it is the middle one unless Last is set).
    std::function<void(TFixtureEntry&)> Shape;
    // Damages the built bytes; the entry's DataOffset is given.
    std::function<void(TBytes&, std::int32_t)> Damage;
    bool Last;
    const char* LoadText;    // text before the name, at load
    const char* ExtractText; // text before the name, at extraction
};

std::ostream& operator<<(std::ostream& out, const TBadEntryCase& c) {
    return out << c.Name;
}

void Keep(TFixtureEntry&) {}
void Intact(TBytes&, std::int32_t) {}

// The three places that mending copy block 8 reads are named by the second header's words.
std::function<void(TBytes&, std::int32_t)> SecondHeaderWord(int word, std::uint32_t value) {
    return [=](TBytes& bytes, std::int32_t offset) {
        Patch32(bytes, static_cast<std::size_t>(offset) + 8204 + 4 * word, value);
    };
}

void DropDisplacedBytes(TBytes& bytes, std::int32_t) {
    bytes.resize(bytes.size() - 12);
}

const char* const Damaged = "Damaged entry ";
const char* const Unsafe = "Unsafe entry name ";
const char* const CannotRead = "Cannot read ";
const char* const CannotCreate = "Unable to create ";

const TBadEntryCase BadEntryCases[] = {
    {"DataOffsetBeyondTheFile", "mid.wav", 50, [](TFixtureEntry& e) { e.DataOffset = 0x00100000; },
     Intact, false, Damaged, CannotRead},
    {"DataOffsetNegative", "mid.wav", 50, [](TFixtureEntry& e) { e.DataOffset = -12; }, Intact,
     false, Damaged, CannotRead},
    {"DataSizeBeyondTheFile", "mid.wav", 50, [](TFixtureEntry& e) { e.DataSize = 0x10000000; },
     Intact, false, Damaged, CannotRead},
    // 0x7FFFFF00 + 12 + 0xFFFFFF00 wraps around in 32 bits.
    {"OffsetAndSizeWrapIn32Bits", "mid.wav", 50,
     [](TFixtureEntry& e) {
         e.DataOffset = 0x7FFFFF00;
         e.DataSize = 0xFFFFFF00u;
     },
     Intact, false, Damaged, CannotRead},
    {"Block8UsedBytesReachOutside", "mid.wav", 20000, Keep, SecondHeaderWord(1, 0x40000000u), false,
     Damaged, CannotRead},
    {"Block8ChunkSizeReachesOutside", "mid.wav", 20000, Keep, SecondHeaderWord(2, 0x40000000u),
     false, Damaged, CannotRead},
    {"Block8ReadsBeforeTheFile", "mid.wav", 20000, Keep, SecondHeaderWord(1, 0xFFFF0000u), false,
     Damaged, CannotRead},
    {"DisplacedBytesCutOff", "mid.wav", 20000, Keep, DropDisplacedBytes, true, Damaged, CannotRead},
    {"DisplacedBytesCutOffBelow9000", "mid.wav", 8500, Keep, DropDisplacedBytes, true, Damaged,
     CannotRead},
    {"EmptyName", "", 30, Keep, Intact, false, Unsafe, CannotCreate},
    {"Dot", ".", 30, Keep, Intact, false, Unsafe, CannotCreate},
    {"DotDot", "..", 30, Keep, Intact, false, Unsafe, CannotCreate},
    {"IntoASubfolder", "a/b.wav", 30, Keep, Intact, false, Unsafe, CannotCreate},
    {"UpOneFolder", "../up.wav", 30, Keep, Intact, false, Unsafe, CannotCreate},
    {"UpWithBackslash", "..\\x.wav", 30, Keep, Intact, false, Unsafe, CannotCreate},
};

class BadEntry : public TArchiveTest, public ::testing::WithParamInterface<TBadEntryCase> {};

TEST_P(BadEntry, IsReportedAtLoadAndSkippedByExtraction) {
    const TBadEntryCase& c = GetParam();
    const TBytes first = PatternBytes(300, 1);
    const TBytes last = PatternBytes(500, 2);
    TArchiveBuilder builder;
    builder.Add("first.wav", first);
    if (!c.Last) {
        c.Shape(builder.Add(c.Entry, PatternBytes(c.Size, 3)));
    }
    builder.Add("last.wav", last);
    if (c.Last) {
        c.Shape(builder.Add(c.Entry, PatternBytes(c.Size, 3)));
    }
    const TBuiltArchive built = builder.Build();
    TBytes bytes = built.Bytes;
    c.Damage(bytes, built.DataOffsets[c.Last ? 2 : 1]);

    ASSERT_TRUE(OpenBytes(bytes)) << "the archive still loads";
    const std::string reported = c.LoadText + c.Entry;
    EXPECT_EQ(Box.Texts, std::vector<std::string>{reported});
    EXPECT_EQ(Lines.Count(), 3);
    EXPECT_EQ(Archive.RewriteBlocker(), reported);

    // A subfolder "a" makes "a/b.wav" a path that would work.
    const std::string out = Temp.Prefix() + "out/";
    fs::create_directories(out + "a");
    Box.Texts.clear();
    EXPECT_FALSE(ExtractAllTo(out));
    EXPECT_EQ(Box.Texts, std::vector<std::string>{c.ExtractText + c.Entry});
    const std::vector<std::string> log = {"Creating first.wav", "Done", "Creating last.wav",
                                          "Done"};
    EXPECT_EQ(Log.Lines, log);
    EXPECT_TRUE(FileHolds(out + "first.wav", first));
    EXPECT_TRUE(FileHolds(out + "last.wav", last));
    const std::set<std::string> written = {"sounds.agg", "out", "out/a", "out/first.wav",
                                           "out/last.wav"};
    EXPECT_EQ(FilesUnder(Temp.Path().string()), written);
    EXPECT_FALSE(fs::exists(Temp.Path().parent_path() / "up.wav"));

    // A rebuild needs every entry whole: it stops before it touches the archive.
    Box.Texts.clear();
    Log.Lines.clear();
    ASSERT_TRUE(UseWorkFolder(qv::FolderPrefix(out)));
    EXPECT_FALSE(Archive.RebuildArchive());
    EXPECT_EQ(Box.Texts, std::vector<std::string>{reported});
    EXPECT_TRUE(Log.Lines.empty());
    EXPECT_TRUE(SameBytes(ReadBytes(ArchivePath()), bytes));
    EXPECT_EQ(FilesUnder(Temp.Path().string()), written);
}

INSTANTIATE_TEST_SUITE_P(Cases, BadEntry, ::testing::ValuesIn(BadEntryCases),
                         [](const auto& test) { return std::string(test.param.Name); });

// The data checks must not take whole entries for damaged ones: an entry that ends exactly at
// the end of the file, and one whose second header names places at the very end.
using EntryCheck = TArchiveTest;

TEST_F(EntryCheck, EntriesEndingExactlyAtTheEndOfTheFileAreWhole) {
    for (const std::uint32_t size : {0u, 1u, 8205u, 9000u, 20000u}) {
        SCOPED_TRACE(size);
        TArchiveBuilder builder;
        builder.Add("first.wav", PatternBytes(10));
        builder.Add("end.wav", PatternBytes(size));
        Box.Texts.clear();
        ASSERT_TRUE(OpenBytes(builder.Build().Bytes));
        EXPECT_TRUE(Box.Texts.empty()) << Box.Texts.front();
        EXPECT_EQ(Archive.RewriteBlocker(), "");
    }
}

} // namespace
} // namespace qvtest
