// The converter: real sounds made by sox (sines and noise, 8 to 24 bits, 8 to 48 kHz, mono and
// stereo, WAV, FLAC, Ogg Vorbis, Opus, MP3) converted to each kind of target, every result
// decoded independently by sox; and hostile inputs, which must give a message naming them.
#include "archive/SoundConversion.h"
#include "archive/SoundPeaks.h"
#include "tests/support/SoxTool.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <memory>

namespace qvtest {
namespace {

// Ends inside an Opus packet: libsndfile's Opus writer fills the rest of the last packet with
// what its buffer held before, which at a packet's end shows as a click in the test input.
constexpr double Seconds = 0.49;

struct TInput {
    const char* Label; // also the file name, with the extension after the last '_'
    bool Noise;
    int Rate;
    int Channels;
    int Bits;
    // Frames by which the decoded length may differ from the exact one: the codec's delay and
    // padding as libsndfile leaves them (none for PCM, FLAC and Vorbis).
    int CodecSlack;
};

const TInput Inputs[] = {
    {"sine16_44100_stereo.wav", false, 44100, 2, 16, 0},
    {"sine8_8000_mono.wav", false, 8000, 1, 8, 0},
    {"sine24_48000_mono.wav", false, 48000, 1, 24, 0},
    {"noise16_22050_stereo.wav", true, 22050, 2, 16, 0},
    {"sine16_44100_stereo.flac", false, 44100, 2, 16, 0},
    {"sine24_22050_mono.flac", false, 22050, 1, 24, 0},
    {"sine_44100_stereo.ogg", false, 44100, 2, 0, 0},
    {"sine_48000_mono.opus", false, 48000, 1, 0, 0},
    // The encoder's delay and padding, which libsndfile leaves in: up to two MPEG frames.
    {"sine_44100_stereo.mp3", false, 44100, 2, 0, 2 * 1152},
};

struct TTarget {
    const char* Label;
    const char* Text; // as qvagg add --format takes it
    const char* SoxEncoding;
    int SoxBits;
};

const TTarget Targets[] = {
    {"pcm8_22050_mono", "22050:8:1", "Unsigned Integer PCM", 8},
    {"pcm16_11025_stereo", "11025:16:2", "Signed Integer PCM", 16},
    {"pcm16_44100_mono", "44100:16:1", "Signed Integer PCM", 16},
    {"ima_22050_mono", "22050:4:1:ima", "IMA ADPCM", 4},
    {"ms_22050_stereo", "22050:4:2:ms", "MS ADPCM", 4},
};

void PrintTo(const TInput& input, std::ostream* out) {
    *out << input.Label;
}
void PrintTo(const TTarget& target, std::ostream* out) {
    *out << target.Text;
}

std::string Extension(const std::string& label) {
    return label.substr(label.rfind('.') + 1);
}

// Opus is written by libsndfile, since sox has no Opus writer: the same sine, from a sox WAV.
void MakeOpus(const std::string& path, const TInput& input, const TTempFolder& temp) {
    const std::string wav = temp.File("opus-source.wav");
    MakeSoxSound(wav, input.Noise, input.Rate, input.Channels, 16, Seconds);
    SF_INFO inInfo{};
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> in(sf_open(wav.c_str(), SFM_READ, &inInfo),
                                                   sf_close);
    ASSERT_TRUE(in);
    SF_INFO outInfo{};
    outInfo.samplerate = inInfo.samplerate;
    outInfo.channels = inInfo.channels;
    outInfo.format = SF_FORMAT_OGG | SF_FORMAT_OPUS;
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> out(sf_open(path.c_str(), SFM_WRITE, &outInfo),
                                                    sf_close);
    ASSERT_TRUE(out) << sf_strerror(nullptr);
    std::vector<float> frames(static_cast<std::size_t>(inInfo.frames * inInfo.channels));
    ASSERT_EQ(sf_readf_float(in.get(), frames.data(), inInfo.frames), inInfo.frames);
    ASSERT_EQ(sf_writef_float(out.get(), frames.data(), inInfo.frames), inInfo.frames);
}

// The chunk ids of RIFF WAVE bytes, in order, and the fmt chunk's frames per block (ADPCM).
std::vector<std::string> ChunkIds(const TBytes& wav, int& framesPerBlock) {
    std::vector<std::string> ids;
    framesPerBlock = 1;
    if (wav.size() < 12 || std::memcmp(wav.data(), "RIFF", 4) != 0 ||
        std::memcmp(wav.data() + 8, "WAVE", 4) != 0) {
        return ids;
    }
    for (std::size_t at = 12; at + 8 <= wav.size();) {
        ids.emplace_back(reinterpret_cast<const char*>(wav.data() + at), 4);
        const std::uint32_t size = wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 |
                                   static_cast<std::uint32_t>(wav[at + 7]) << 24;
        if (ids.back() == "fmt " && size >= 20) {
            framesPerBlock = wav[at + 8 + 18] | wav[at + 8 + 19] << 8;
        }
        at += 8 + size + (size & 1);
    }
    return ids;
}

class SoundConversion : public ::testing::TestWithParam<std::tuple<TInput, TTarget>> {
public:
    static void SetUpTestSuite() {
        Folder = new TTempFolder();
        for (const TInput& input : Inputs) {
            const std::string path = Folder->File(input.Label);
            if (Extension(input.Label) == "opus") {
                MakeOpus(path, input, *Folder);
            } else {
                MakeSoxSound(path, input.Noise, input.Rate, input.Channels, input.Bits, Seconds);
            }
        }
    }
    static void TearDownTestSuite() {
        delete Folder;
        Folder = nullptr;
    }

protected:
    static TTempFolder* Folder;
};
TTempFolder* SoundConversion::Folder = nullptr;

TEST_P(SoundConversion, GivesTheTargetFormatLengthToneAndNoClipping) {
    const auto& [input, targetRow] = GetParam();
    const std::optional<qv::TTargetFormat> target = qv::ParseTargetFormat(targetRow.Text);
    ASSERT_TRUE(target);
    const std::string source = Folder->File(input.Label);
    TBytes converted;
    ASSERT_EQ(qv::ConvertSoundFile(source, *target, converted), "");

    // A plain RIFF WAVE: fmt and data, and fact only for the ADPCM formats, which need it.
    int framesPerBlock = 1;
    const std::vector<std::string> ids = ChunkIds(converted, framesPerBlock);
    const bool adpcm = target->BitsPerSample == 4;
    const std::vector<std::string> expected = adpcm
                                                  ? std::vector<std::string>{"fmt ", "fact", "data"}
                                                  : std::vector<std::string>{"fmt ", "data"};
    EXPECT_EQ(ids, expected);

    const std::string result =
        Folder->File(std::string(input.Label) + "." + targetRow.Label + ".wav");
    WriteBytes(result, converted);
    TSoxFacts out;
    ASSERT_TRUE(SoxFacts(result, out));
    EXPECT_EQ(out.Type, "wav");
    EXPECT_EQ(out.Encoding, targetRow.SoxEncoding);
    EXPECT_EQ(out.Bits, targetRow.SoxBits);
    EXPECT_EQ(out.Rate, target->SampleRate);
    EXPECT_EQ(out.Channels, target->Channels);

    // The exact length at the new rate, within one output sample; the ADPCM formats end on a
    // whole block.
    const double exact = Seconds * target->SampleRate;
    const double slack =
        1.0 + (adpcm ? framesPerBlock : 0) +
        std::ceil(input.CodecSlack * static_cast<double>(target->SampleRate) / input.Rate);
    EXPECT_NEAR(static_cast<double>(out.Samples), exact, slack) << "frames";

    if (!input.Noise) {
        // Half scale: 8 bits, ADPCM and the lossy inputs may move it a little.
        EXPECT_NEAR(out.MaxAmplitude, 0.5, 0.05);
        EXPECT_NEAR(out.RoughFrequency, 1000, 30);
    }
    // No clipping beyond the input's, which reaches half scale: no sample of the result at full
    // scale (a mix-down that adds channels up instead of averaging them would get there).
    const double fullScale = target->BitsPerSample == 8 ? 127.0 / 128 : 32767.0 / 32768;
    EXPECT_LT(out.MaxAmplitude, fullScale);
    EXPECT_GT(out.MinAmplitude, -1.0);
}

INSTANTIATE_TEST_SUITE_P(Table, SoundConversion,
                         ::testing::Combine(::testing::ValuesIn(Inputs),
                                            ::testing::ValuesIn(Targets)),
                         [](const auto& test) {
                             std::string name = std::string(std::get<0>(test.param).Label) +
                                                "_to_" + std::get<1>(test.param).Label;
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

} // namespace
} // namespace qvtest

namespace qvtest {
namespace {

// A hostile or broken input gives a message that names it, no result, and no crash or hang.
class HostileSound : public ::testing::Test {
protected:
    TTempFolder Temp;
    const qv::TTargetFormat Target{0x0001, 16, 1, 22050};

    void ExpectRefused(const std::string& path, const std::string& label) {
        TBytes out;
        const std::string problem = qv::ConvertSoundFile(path, Target, out);
        EXPECT_NE(problem, "") << label;
        EXPECT_NE(problem.find(path), std::string::npos) << label << ": " << problem;
        EXPECT_TRUE(out.empty()) << label;
        qv::TSoundPeaks peaks;
        const std::string peakProblem = qv::ComputeFilePeaks(path, 100, peaks);
        EXPECT_NE(peakProblem.find(path), std::string::npos) << label << ": " << peakProblem;
    }
};

TEST_F(HostileSound, TruncatedStreamsAreNamed) {
    for (const char* name : {"cut.flac", "cut.ogg", "cut.mp3", "cut.wav"}) {
        const std::string whole = Temp.File(std::string("whole-") + name);
        MakeSoxSound(whole, false, 44100, 2, 0, 1.0);
        const TBytes bytes = ReadBytes(whole);
        // An MP3 stream has no length to tell a cut one from a shorter one by; cut in its
        // first frames it is refused.
        const bool mp3 = std::string(name).ends_with(".mp3");
        for (const std::size_t keep :
             {mp3 ? std::size_t{300} : bytes.size() / 2, std::size_t{200}, std::size_t{20}}) {
            const std::string cut = Temp.File(std::to_string(keep) + name);
            WriteBytes(cut, TBytes(bytes.begin(), bytes.begin() + static_cast<long>(keep)));
            ExpectRefused(cut, cut);
        }
    }
}

// RIFF WAVE with a 16-byte fmt chunk of the given fields and data of dataSize bytes that
// claims claimedSize.
TBytes WavWith(int channels, std::uint32_t rate, int bits, std::uint32_t claimedSize,
               std::size_t dataSize) {
    TBytes wav;
    const auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            wav.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        }
    };
    const auto put16 = [&](int v) {
        wav.push_back(static_cast<std::uint8_t>(v));
        wav.push_back(static_cast<std::uint8_t>(v >> 8));
    };
    const auto id = [&](const char* text) {
        for (int i = 0; i < 4; ++i) {
            wav.push_back(static_cast<std::uint8_t>(text[i]));
        }
    };
    id("RIFF");
    put32(36 + claimedSize);
    id("WAVE");
    id("fmt ");
    put32(16);
    put16(1);
    put16(channels);
    put32(rate);
    put32(rate * static_cast<std::uint32_t>(channels * bits / 8));
    put16(channels * bits / 8);
    put16(bits);
    id("data");
    put32(claimedSize);
    wav.resize(wav.size() + dataSize, 0x40);
    return wav;
}

TEST_F(HostileSound, HeadersThatLieAreNamed) {
    const struct {
        const char* Label;
        TBytes Bytes;
    } cases[] = {
        {"no channels", WavWith(0, 22050, 16, 1000, 1000)},
        {"65535 channels", WavWith(65535, 22050, 16, 1000, 1000)},
        {"rate 0", WavWith(1, 0, 16, 1000, 1000)},
        {"rate 4 GHz", WavWith(1, 0xFFFFFFF0u, 16, 1000, 1000)},
        {"huge data chunk", WavWith(2, 44100, 16, 0xFFFFFFF0u, 100)},
        {"empty", TBytes{}},
        {"no sound", PatternBytes(5000, 7)},
    };
    for (const auto& test : cases) {
        const std::string path = Temp.File(std::string(test.Label) + ".wav");
        WriteBytes(path, test.Bytes);
        ExpectRefused(path, test.Label);
    }
}

} // namespace
} // namespace qvtest
