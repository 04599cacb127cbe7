// The sound-format reader: every fixture format from a file and from its bytes inside an
// archive, entries at the edges of the two stored layouts, and damaged or hostile headers.
#include "archive/SoundFormat.h"
#include "archive/EntryContent.h"
#include "tests/archive/ArchiveTestKit.h"
#include "tests/support/WavFixtures.h"

#include <cstring>

namespace qvtest {
namespace {

using qv::TSoundFormat;

// ---- every fixture format ----

class SoundKind : public TArchiveTest, public ::testing::WithParamInterface<TWavKind> {};

TEST_P(SoundKind, ReadsTheSameFromTheFileAndFromTheArchive) {
    const TWavKind& kind = GetParam();
    const TBytes sound = MakeSound(kind);
    ASSERT_GT(sound.size(), qv::SmallestEntryWithHeaderBlock)
        << "fixture too small for the two-chunk layout";
    const TSoundFormat fromFile = qv::ReadFileFormat(WriteSound(Temp, kind));
    EXPECT_EQ(fromFile.IsWav, kind.IsWav);
    EXPECT_EQ(fromFile.FormatTag, kind.FormatTag);
    EXPECT_EQ(fromFile.Channels, kind.IsWav ? kind.Channels : 0);
    EXPECT_EQ(fromFile.SampleRate, kind.IsWav ? kind.SampleRate : 0);
    EXPECT_EQ(fromFile.BitsPerSample, kind.BitsPerSample);
    // ADPCM ends on a whole block: up to one block more than asked for.
    EXPECT_NEAR(fromFile.Seconds, kind.IsWav ? kind.Seconds : 0, 0.06);
    EXPECT_EQ(fromFile.Describe(), kind.Describe);

    TArchiveBuilder builder;
    builder.Add("lead.wav", PatternBytes(5000, 3));
    builder.Add("sound.wav", sound);
    ASSERT_TRUE(OpenBytes(builder.Build().Bytes));
    const TSoundFormat fromArchive = qv::ReadEntryFormat(ArchivePath(), Archive.EntArray[1]);
    EXPECT_TRUE(fromArchive.SameFormat(fromFile));
    EXPECT_EQ(fromArchive.Describe(), fromFile.Describe());
    EXPECT_FALSE(qv::ReadEntryFormat(ArchivePath(), Archive.EntArray[0]).IsWav);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, SoundKind, ::testing::ValuesIn(WavKinds()),
                         [](const auto& test) {
                             std::string name = test.param.Label;
                             for (char& c : name) {
                                 c = c == '-' ? '_' : c;
                             }
                             return name;
                         });

TEST(SoundFormat, ExtensibleWithANonStandardSubFormatKeepsItsOwnTag) {
    TBytes sound = MakeSound(WavKind("extensible-pcm16-stereo-44100"));
    // The sub-format GUID follows the 16 + 8 bytes of WAVEFORMATEX and its extension; put in
    // the Ambisonic B-format PCM one, which libsndfile reads.
    ASSERT_EQ(std::memcmp(sound.data() + 12, "fmt ", 4), 0);
    const std::uint8_t ambisonicPcm[16] = {0x01, 0x00, 0x00, 0x00, 0x21, 0x07, 0xD3, 0x11,
                                           0x86, 0x44, 0xC8, 0xC1, 0xCA, 0x00, 0x00, 0x00};
    std::memcpy(sound.data() + 20 + 24, ambisonicPcm, sizeof ambisonicPcm);
    TTempFolder temp;
    WriteBytes(temp.File("x.wav"), sound);
    const TSoundFormat format = qv::ReadFileFormat(temp.File("x.wav"));
    EXPECT_TRUE(format.IsWav);
    EXPECT_EQ(format.FormatTag, 0xFFFE);
    EXPECT_EQ(format.Describe(), "extensible 16-bit stereo 44100 Hz 0.10 s");
}

// ---- the stored layouts around the second chunk header ----

struct TLayoutCase {
    std::uint32_t Size;
    bool Legacy; // 8194 to 8999 bytes as older tools stored them: no second header
};

std::ostream& operator<<(std::ostream& out, const TLayoutCase& c) {
    return out << c.Size << (c.Legacy ? " legacy" : "");
}

class StoredLayout : public TArchiveTest, public ::testing::WithParamInterface<TLayoutCase> {};

// The fmt chunk lies where the second header stands in the file: a reader that took the bytes
// in file order would find no fmt chunk, or a wrong one.
TEST_P(StoredLayout, ContentAndFormatAreReadAsTheExtractionWritesThem) {
    const TBytes sound = WavWithFmtNear8192(GetParam().Size);
    TArchiveBuilder builder;
    builder.Add("a.wav", PatternBytes(300, 2));
    builder.Add("b.wav", sound).LegacyMidSize = GetParam().Legacy;
    builder.Add("c.wav", PatternBytes(40, 4));
    ASSERT_TRUE(OpenBytes(builder.Build().Bytes));

    qv::TBinaryFile file;
    ASSERT_TRUE(file.OpenRead(ArchivePath()));
    qv::TEntryContent content;
    ASSERT_TRUE(content.Open(file, Archive.EntArray[1]));
    TBytes read(sound.size());
    ASSERT_TRUE(content.Read(0, read.data(), read.size()));
    EXPECT_TRUE(SameBytes(read, sound));
    // Pieces that start and end inside the displaced runs.
    TBytes piece(13);
    if (sound.size() >= 8215) {
        ASSERT_TRUE(content.Read(8190, piece.data(), piece.size()));
        EXPECT_TRUE(std::equal(piece.begin(), piece.end(), sound.begin() + 8190));
    }
    EXPECT_FALSE(content.Read(static_cast<std::uint32_t>(sound.size()) - 2, piece.data(), 3));

    const TSoundFormat format = qv::ReadEntryFormat(ArchivePath(), Archive.EntArray[1]);
    WriteBytes(Temp.File("b.wav"), sound);
    EXPECT_EQ(format.Describe(), qv::ReadFileFormat(Temp.File("b.wav")).Describe());
    EXPECT_TRUE(format.IsWav);
    EXPECT_EQ(format.FormatTag, 1);
    EXPECT_EQ(format.Channels, 1);
    EXPECT_EQ(format.SampleRate, 11025);
    EXPECT_EQ(format.BitsPerSample, 8);
}

INSTANTIATE_TEST_SUITE_P(Sizes, StoredLayout,
                         ::testing::Values(TLayoutCase{8192, false}, TLayoutCase{8193, false},
                                           TLayoutCase{8194, false}, TLayoutCase{8194, true},
                                           TLayoutCase{8204, false}, TLayoutCase{8204, true},
                                           TLayoutCase{8205, false}, TLayoutCase{8205, true},
                                           TLayoutCase{8216, false}, TLayoutCase{8216, true},
                                           TLayoutCase{8999, false}, TLayoutCase{8999, true},
                                           TLayoutCase{9000, false}, TLayoutCase{9001, false},
                                           TLayoutCase{20000, false}));

TEST_F(TArchiveTest, DamagedEntryIsNotReadAtAll) {
    TArchiveBuilder builder;
    builder.Add("far.wav", MakeSound(WavKind("pcm16-mono-22050"))).DataOffset = 1 << 30;
    builder.Add("ok.wav", MakeSound(WavKind("pcm16-mono-22050")));
    ASSERT_TRUE(OpenBytes(builder.Build().Bytes));
    EXPECT_FALSE(qv::ReadEntryFormat(ArchivePath(), Archive.EntArray[0]).IsWav);
    EXPECT_TRUE(qv::ReadEntryFormat(ArchivePath(), Archive.EntArray[1]).IsWav);
    EXPECT_FALSE(qv::ReadEntryFormat(Temp.File("missing.agg"), Archive.EntArray[1]).IsWav);
}

// ---- truncated and hostile headers ----

// A 16-bit mono PCM file as libsndfile writes it: RIFF header, fmt at 12, data at 36.
TBytes PlainWav() {
    return MakeSound(WavKind("pcm16-mono-22050"));
}

struct THostileCase {
    const char* What;
    void (*Damage)(TBytes&);
};

std::ostream& operator<<(std::ostream& out, const THostileCase& c) {
    return out << c.What;
}

class HostileHeader : public ::testing::TestWithParam<THostileCase> {};

TEST_P(HostileHeader, IsNotWav) {
    TBytes sound = PlainWav();
    GetParam().Damage(sound);
    TTempFolder temp;
    WriteBytes(temp.File("x.wav"), sound);
    const TSoundFormat format = qv::ReadFileFormat(temp.File("x.wav"));
    EXPECT_FALSE(format.IsWav) << format.Describe();
    EXPECT_EQ(format.Describe(), "not WAV");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostileHeader,
    ::testing::Values(THostileCase{"empty", [](TBytes& b) { b.clear(); }},
                      THostileCase{"cut in the RIFF header", [](TBytes& b) { b.resize(10); }},
                      THostileCase{"cut before fmt", [](TBytes& b) { b.resize(16); }},
                      THostileCase{"cut inside fmt", [](TBytes& b) { b.resize(30); }},
                      THostileCase{"no WAVE form",
                                   [](TBytes& b) { std::memcpy(b.data() + 8, "WAVX", 4); }},
                      THostileCase{"fmt shorter than 16", [](TBytes& b) { Patch32(b, 16, 12); }},
                      THostileCase{"no channels", [](TBytes& b) { b[22] = 0, b[23] = 0; }},
                      THostileCase{"65535 channels", [](TBytes& b) { b[22] = 0xFF, b[23] = 0xFF; }},
                      THostileCase{"ADPCM of 64 channels and 64 KiB blocks",
                                   [](TBytes& b) {
                                       b[20] = 0x11, b[21] = 0, b[22] = 64, b[23] = 0, b[32] = 0xFF,
                                       b[33] = 0xFF;
                                   }},
                      THostileCase{"first chunk reaches past 4 GiB of chunks",
                                   [](TBytes& b) {
                                       std::memcpy(b.data() + 12, "LIST", 4);
                                       Patch32(b, 16, 0xFFFFFFF0u);
                                   }}),
    [](const auto& test) { return "case" + std::to_string(test.index); });

// A sound source of a large declared size that counts what is read of it.
class TCountingBytes final : public qv::ISoundBytes {
public:
    explicit TCountingBytes(TBytes head, std::int64_t size) : Head(std::move(head)), Total(size) {}
    std::int64_t Size() const override { return Total; }
    bool Read(std::int64_t offset, std::uint8_t* out, std::size_t count) override {
        if (offset < 0 || offset + static_cast<std::int64_t>(count) > Total) {
            return false;
        }
        for (std::size_t k = 0; k < count; ++k) {
            const std::int64_t at = offset + static_cast<std::int64_t>(k);
            // After the head: empty chunks of an unknown kind, one after the other.
            out[k] = at < static_cast<std::int64_t>(Head.size())
                         ? Head[at]
                         : "zzzz\0\0\0\0"[(at - Head.size()) % 8];
        }
        ReadBytes += static_cast<std::int64_t>(count);
        return true;
    }
    std::int64_t ReadBytes = 0;

private:
    TBytes Head;
    std::int64_t Total;
};

TEST(SoundFormat, ReadsNoMoreThanItsBudgetWhateverTheChunksSay) {
    // After the data, a LIST chunk that declares nearly 512 MiB of INFO items.
    TBytes head = PlainWav();
    constexpr std::int64_t Size = 512 << 20;
    Patch32(head, 4, static_cast<std::uint32_t>(Size - 8));
    const std::size_t list = head.size();
    head.resize(list + 12);
    std::memcpy(head.data() + list, "LIST", 4);
    Patch32(head, list + 4, static_cast<std::uint32_t>(Size - list - 8));
    std::memcpy(head.data() + list + 8, "INFO", 4);
    TCountingBytes bytes(head, Size);
    qv::ReadSoundFormat(bytes);
    EXPECT_LE(bytes.ReadBytes, qv::ReadBudget + 4096);
}

} // namespace
} // namespace qvtest
