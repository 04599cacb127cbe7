// Levels and channels of real sounds made by sox: the peak of every format against sox's, the
// loudness against ffmpeg's meter, a conversion to a loudness checked by ffmpeg, each
// channel's content through the channel mix, the ADPCM block layout of the entry, and sounds
// cut at several points for every decoder.
#include "archive/SoundConversion.h"
#include "archive/SoundFormat.h"
#include "archive/SoundPeaks.h"
#include "tests/support/LevelMeters.h"
#include "tests/support/SoxTool.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>

namespace qvtest {
namespace {

using TSoundFile = std::unique_ptr<SNDFILE, int (*)(SNDFILE*)>;

TSoundFile OpenSound(const std::string& path, int mode, SF_INFO& info) {
    return TSoundFile(sf_open(path.c_str(), mode, &info), sf_close);
}

// Rewrites a sound with libsndfile in another container or codec (Opus, which sox does not
// write, or a plain WAV without a channel mask).
void Rewrite(const std::string& from, const std::string& to, int format) {
    SF_INFO inInfo{};
    TSoundFile in = OpenSound(from, SFM_READ, inInfo);
    ASSERT_TRUE(in) << from;
    SF_INFO outInfo{};
    outInfo.samplerate = inInfo.samplerate;
    outInfo.channels = inInfo.channels;
    outInfo.format = format;
    TSoundFile out = OpenSound(to, SFM_WRITE, outInfo);
    ASSERT_TRUE(out) << to << ": " << sf_strerror(nullptr);
    std::vector<float> frames(static_cast<std::size_t>(inInfo.frames * inInfo.channels));
    ASSERT_EQ(sf_readf_float(in.get(), frames.data(), inInfo.frames), inInfo.frames);
    ASSERT_EQ(sf_writef_float(out.get(), frames.data(), inInfo.frames), inInfo.frames);
}

// sox in its repeatable mode: the same noise in every run.
void Sox(const std::string& args) {
    std::string out;
    ASSERT_TRUE(RunSox("-R " + args, out)) << args << ": " << out;
}

// ---- Peaks and loudness against sox and ffmpeg, and conversions to a loudness ----

struct TLevelInput {
    const char* Label;   // the file name
    const char* SoxArgs; // what sox makes it with: "-r RATE -c CHANNELS ... FILE synth ..."
};

const TLevelInput LevelInputs[] = {
    {"sine-3_16bit_mono.wav", "-r 44100 -c 1 -b 16 {} synth 2 sine 1000 gain -3"},
    {"sine-3_float32_mono.wav",
     "-r 44100 -c 1 -e floating-point -b 32 {} synth 2 sine 440 gain -3"},
    {"sine-3_float64_stereo.wav",
     "-r 48000 -c 2 -e floating-point -b 64 {} synth 2 sine 440 sine 660 gain -3"},
    {"sine-20_24bit_stereo.wav", "-r 48000 -c 2 -b 24 {} synth 2 sine 440 gain -20"},
    {"sine-6_8bit_mono.wav", "-r 22050 -c 1 -e unsigned -b 8 {} synth 2 sine 500 gain -6"},
    {"pink_16bit_stereo.wav", "-r 44100 -c 2 -b 16 {} synth 3 pinknoise gain -12"},
    {"pink_float32_mono.wav", "-r 44100 -c 1 -e floating-point -b 32 {} synth 3 pinknoise gain -8"},
    // Speech-like: short bursts of a sliding tone between pauses, so that gating matters.
    {"bursts_16bit_mono.wav",
     "-r 22050 -c 1 -b 16 {} synth 0.25 sine 200-900 gain -6 pad 0 0.35 repeat 5"},
    {"sine_5.1_16bit.wav",
     "-r 48000 -c 6 -b 16 {} synth 2 sine 300 sine 500 sine 700 sine 60 sine 900 sine 1100 "
     "gain -12"},
    {"sine-10_16bit_stereo.flac", "-r 44100 -c 2 -b 16 {} synth 2 sine 440 gain -10"},
};

void PrintTo(const TLevelInput& input, std::ostream* out) {
    *out << input.Label;
}

std::string SoxLine(const char* args, const std::string& path) {
    std::string line = args;
    line.replace(line.find("{}"), 2, "'" + path + "'");
    return "-n " + line;
}

class SoundLevels : public ::testing::TestWithParam<TLevelInput> {
protected:
    TTempFolder Temp;
};

TEST_P(SoundLevels, PeakLoudnessAndAConversionToALoudnessAgreeWithOtherMeters) {
    const TLevelInput& input = GetParam();
    const std::string path = Temp.File(input.Label);
    Sox(SoxLine(input.SoxArgs, path));
    qv::TSoundPeaks peaks;
    ASSERT_EQ(qv::ComputeFilePeaks(path, 0, peaks, nullptr, /*loudness=*/true), "");
    ASSERT_TRUE(peaks.Measured);
    EXPECT_NEAR(*qv::PeakDbfs(peaks.Peak), SoxPeakDb(path), 0.1) << "peak";
    // The same peak on the road without the meter, in the strip's columns too.
    qv::TSoundPeaks alone;
    ASSERT_EQ(qv::ComputeFilePeaks(path, 100, alone), "");
    EXPECT_NEAR(*qv::PeakDbfs(alone.Peak), SoxPeakDb(path), 0.1) << "peak without the meter";
    EXPECT_NEAR(std::max(*std::max_element(alone.Max.begin(), alone.Max.end()),
                         -*std::min_element(alone.Min.begin(), alone.Min.end())),
                alone.Peak, 0.02);
    const TMeterReading ffmpeg = FfmpegLoudness(path);
    ASSERT_TRUE(ffmpeg.Lufs && peaks.Loudness.Lufs);
    EXPECT_NEAR(*peaks.Loudness.Lufs, *ffmpeg.Lufs, 0.5) << "loudness";
    ASSERT_TRUE(ffmpeg.TruePeak && peaks.Loudness.TruePeakDbtp);
    // libebur128 oversamples 4 times, ffmpeg to 192 kHz: on noise they may part by most of a dB.
    EXPECT_NEAR(*peaks.Loudness.TruePeakDbtp, *ffmpeg.TruePeak, 1.0) << "true peak";

    // A quiet goal is met; a loud one is met as far as the true peak's ceiling lets it.
    for (const double goal : {-24.0, -6.0}) {
        for (const char* format : {"22050:16:1", "44100:16:2", "22050:4:1:ima", "22050:4:2:ms"}) {
            SCOPED_TRACE(std::string(format) + " at " + std::to_string(goal) + " LUFS");
            TBytes converted;
            qv::TGainReport report;
            ASSERT_EQ(qv::ConvertSoundFile(path, *qv::ParseTargetFormat(format), converted, nullptr,
                                           qv::TLoudnessGoal{goal, -1.0}, &report),
                      "");
            const std::string result = Temp.File("result.wav");
            WriteBytes(result, converted);
            const TMeterReading after = FfmpegLoudness(result);
            ASSERT_TRUE(after.Lufs && after.TruePeak);
            EXPECT_NEAR(report.AfterLufs, goal - report.ReducedDb, 1e-9);
            EXPECT_NEAR(*after.Lufs, report.AfterLufs, 0.5);
            EXPECT_LE(*after.TruePeak, -1.0);
            EXPECT_GE(report.ReducedDb, 0.0);
            if (goal < -20) {
                EXPECT_EQ(report.ReducedDb, 0.0) << "a quiet goal needs no reduction";
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SoundLevels, ::testing::ValuesIn(LevelInputs),
                         [](const auto& test) {
                             std::string name = test.param.Label;
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// Shorter than a gating block: measured as one block, the loudness of a steady tone is that of
// a long stretch of it.
TEST(ShortSound, IsMeasuredAsOneBlockOfItsLength) {
    TTempFolder temp;
    for (const double seconds : {0.05, 0.2, 0.39}) {
        const std::string shortOne = temp.File("short.wav");
        const std::string longOne = temp.File("long.wav");
        Sox("-n -r 22050 -c 1 -b 16 '" + shortOne + "' synth " + std::to_string(seconds) +
            " sine 700 gain -9");
        Sox("-n -r 22050 -c 1 -b 16 '" + longOne + "' synth 3 sine 700 gain -9");
        qv::TSoundPeaks peaks;
        ASSERT_EQ(qv::ComputeFilePeaks(shortOne, 0, peaks, nullptr, true), "");
        const TMeterReading reference = FfmpegLoudness(longOne);
        ASSERT_TRUE(peaks.Loudness.Lufs && reference.Lufs) << seconds;
        EXPECT_NEAR(*peaks.Loudness.Lufs, *reference.Lufs, 0.5) << seconds;
    }
}

TEST(Silence, HasNoLoudnessAndNoGain) {
    TTempFolder temp;
    const std::string silent = temp.File("silent.wav");
    Sox("-D -n -r 22050 -c 1 -b 16 '" + silent + "' trim 0 1");
    qv::TSoundPeaks peaks;
    ASSERT_EQ(qv::ComputeFilePeaks(silent, 0, peaks, nullptr, true), "");
    EXPECT_FALSE(peaks.Loudness.Lufs);
    EXPECT_FALSE(peaks.Loudness.TruePeakDbtp);
    EXPECT_FALSE(qv::PeakDbfs(peaks.Peak));
    TBytes converted;
    qv::TGainReport report;
    ASSERT_EQ(qv::ConvertSoundFile(silent, *qv::ParseTargetFormat("22050:16:1"), converted, nullptr,
                                   qv::TLoudnessGoal{-16, -1}, &report),
              "");
    EXPECT_EQ(report.GainDb, 0.0);
    EXPECT_EQ(qv::GainLine("a.wav", report), "Gain a.wav: none (silence)");
}

// ---- The channel mix: a different tone in each channel, each tone's level in each result ----

// What the sox file becomes before the conversion.
enum class ESource {
    AsMade,   // sox's WAV (WAVE_FORMAT_EXTENSIBLE with a channel mask beyond two channels)
    PlainWav, // rewritten as a plain WAV, which has no channel mask
    Vorbis,   // encoded by ffmpeg as Ogg Vorbis, whose channels go in Vorbis's order
};

struct TChannelCase {
    const char* Label;
    const char* SoxArgs; // the source, as in LevelInputs (each tone at half scale)
    ESource Source;
    const char* Target; // as add --format takes it
    std::vector<double> Tones;
    // The amplitude of each tone (in Tones' order) in each target channel, for sources at 0.5.
    std::vector<std::vector<double>> Expected;
};

// The standard down-mix's weights: centre and surrounds at -3 dB, LFE out, each side's sum 1.
constexpr double Side = 1 / (1 + 2 * 0.70710678);
constexpr double Third = 0.70710678 * Side;

const TChannelCase ChannelCases[] = {
    {"stereo_to_mono",
     "-r 44100 -c 2 -b 16 {} synth 1 sine 440 sine 1000 gain -6.02",
     ESource::AsMade,
     "44100:16:1",
     {440, 1000},
     {{0.25, 0.25}}},
    {"mono_to_stereo",
     "-r 44100 -c 1 -b 16 {} synth 1 sine 440 gain -6.02",
     ESource::AsMade,
     "44100:16:2",
     {440},
     {{0.5}, {0.5}}},
    {"stereo_to_stereo",
     "-r 44100 -c 2 -b 16 {} synth 1 sine 440 sine 1000 gain -6.02",
     ESource::AsMade,
     "22050:16:2",
     {440, 1000},
     {{0.5, 0}, {0, 0.5}}},
    // L R C LFE Ls Rs: sox writes the channel mask of 5.1.
    {"5.1_mask_to_stereo",
     "-r 48000 -c 6 -b 16 {} synth 1 sine 300 sine 500 sine 700 sine 60 sine 900 sine 1100 gain "
     "-6.02",
     ESource::AsMade,
     "48000:16:2",
     {300, 500, 700, 60, 900, 1100},
     {{0.5 * Side, 0, 0.5 * Third, 0, 0.5 * Third, 0},
      {0, 0.5 * Side, 0.5 * Third, 0, 0, 0.5 * Third}}},
    {"5.1_plain_to_stereo",
     "-r 48000 -c 6 -b 16 {} synth 1 sine 300 sine 500 sine 700 sine 60 sine 900 sine 1100 gain "
     "-6.02",
     ESource::PlainWav,
     "48000:16:2",
     {300, 500, 700, 60, 900, 1100},
     {{0.5 * Side, 0, 0.5 * Third, 0, 0.5 * Third, 0},
      {0, 0.5 * Side, 0.5 * Third, 0, 0, 0.5 * Third}}},
    {"5.1_mask_to_mono",
     "-r 48000 -c 6 -b 16 {} synth 1 sine 300 sine 500 sine 700 sine 60 sine 900 sine 1100 gain "
     "-6.02",
     ESource::AsMade,
     "48000:16:1",
     {300, 500, 700, 60, 900, 1100},
     {{0.25 * Side, 0.25 * Side, 0.5 * Third, 0, 0.25 * Third, 0.25 * Third}}},
    // An Ogg stream has no mask, and its channels in Vorbis's order: L C R Ls Rs LFE.
    {"5.1_vorbis_to_stereo",
     "-r 48000 -c 6 -b 16 {} synth 1 sine 300 sine 500 sine 700 sine 60 sine 900 sine 1100 gain "
     "-6.02",
     ESource::Vorbis,
     "48000:16:2",
     {300, 500, 700, 60, 900, 1100},
     {{0.5 * Side, 0, 0.5 * Third, 0, 0.5 * Third, 0},
      {0, 0.5 * Side, 0.5 * Third, 0, 0, 0.5 * Third}}},
    // Four channels without a mask: no known layout, so the average.
    {"4_plain_to_stereo",
     "-r 44100 -c 4 -b 16 {} synth 1 sine 300 sine 500 sine 700 sine 900 gain -6.02",
     ESource::PlainWav,
     "44100:16:2",
     {300, 500, 700, 900},
     {{0.125, 0.125, 0.125, 0.125}, {0.125, 0.125, 0.125, 0.125}}},
};

void PrintTo(const TChannelCase& test, std::ostream* out) {
    *out << test.Label;
}

class ChannelMix : public ::testing::TestWithParam<TChannelCase> {
protected:
    TTempFolder Temp;
};

TEST_P(ChannelMix, EachToneArrivesInTheChannelsTheRuleSends) {
    const TChannelCase& test = GetParam();
    std::string source = Temp.File("source.wav");
    Sox(SoxLine(test.SoxArgs, source));
    if (test.Source == ESource::PlainWav) {
        const std::string plain = Temp.File("plain.wav");
        Rewrite(source, plain, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        source = plain;
        ASSERT_FALSE(qv::ReadFileFormat(source).Extensible);
    } else if (test.Source == ESource::Vorbis) {
        // ffmpeg takes the layout from the mask and writes the channels in Vorbis's order.
        const std::string ogg = Temp.File("source.ogg");
        ASSERT_EQ(std::system(("ffmpeg -loglevel error -nostdin -i '" + source +
                               "' -c:a libvorbis -q:a 8 '" + ogg + "'")
                                  .c_str()),
                  0);
        source = ogg;
    }
    TBytes converted;
    ASSERT_EQ(qv::ConvertSoundFile(source, *qv::ParseTargetFormat(test.Target), converted), "");
    const std::string result = Temp.File("result.wav");
    WriteBytes(result, converted);
    for (std::size_t tone = 0; tone < test.Tones.size(); ++tone) {
        const std::vector<double> levels = ToneAmplitudes(result, test.Tones[tone]);
        ASSERT_EQ(levels.size(), test.Expected.size());
        for (std::size_t c = 0; c < levels.size(); ++c) {
            EXPECT_NEAR(levels[c], test.Expected[c][tone], 0.01)
                << test.Tones[tone] << " Hz in channel " << c;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ChannelMix, ::testing::ValuesIn(ChannelCases),
                         [](const auto& test) {
                             std::string name = test.param.Label;
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// ---- ADPCM: the entry's block layout ----

// The fmt chunk's nBlockAlign and samples per block, and the data chunk's size.
struct TAdpcmLayout {
    int BlockAlign = 0;
    int SamplesPerBlock = 0;
    std::size_t DataSize = 0;
};

TAdpcmLayout LayoutOf(const TBytes& wav) {
    TAdpcmLayout layout;
    for (std::size_t at = 12; at + 8 <= wav.size();) {
        const std::uint32_t size = wav[at + 4] | wav[at + 5] << 8 | wav[at + 6] << 16 |
                                   static_cast<std::uint32_t>(wav[at + 7]) << 24;
        if (std::memcmp(wav.data() + at, "fmt ", 4) == 0 && size >= 20) {
            layout.BlockAlign = wav[at + 8 + 12] | wav[at + 8 + 13] << 8;
            layout.SamplesPerBlock = wav[at + 8 + 18] | wav[at + 8 + 19] << 8;
        }
        if (std::memcmp(wav.data() + at, "data", 4) == 0) {
            layout.DataSize = size;
        }
        at += 8 + size + (size & 1);
    }
    return layout;
}

TEST(AdpcmLayout, ConversionKeepsTheEntrysBlockSize) {
    TTempFolder temp;
    const std::string flac = temp.File("new.flac");
    Sox("-n -r 44100 -c 2 -b 16 '" + flac + "' synth 0.7 sine 500 gain -6");
    const struct {
        const char* Label;
        const char* SoxArgs; // the entry
    } entries[] = {
        {"ima_mono_22050", "-r 22050 -c 1 -e ima-adpcm {} synth 0.5 sine 440"},
        {"ima_stereo_22050", "-r 22050 -c 2 -e ima-adpcm {} synth 0.5 sine 440"},
        {"ima_mono_44100", "-r 44100 -c 1 -e ima-adpcm {} synth 0.5 sine 440"},
        {"ms_stereo_22050", "-r 22050 -c 2 -e ms-adpcm {} synth 0.5 sine 440"},
        {"ms_mono_11025", "-r 11025 -c 1 -e ms-adpcm {} synth 0.5 sine 440"},
    };
    for (const auto& entry : entries) {
        SCOPED_TRACE(entry.Label);
        const std::string path = temp.File(std::string(entry.Label) + ".wav");
        Sox(SoxLine(entry.SoxArgs, path));
        const TAdpcmLayout wanted = LayoutOf(ReadBytes(path));
        const qv::TSoundFormat format = qv::ReadFileFormat(path);
        TBytes converted;
        ASSERT_EQ(qv::ConvertSoundFile(flac, qv::TargetFormatOf(format), converted), "");
        const TAdpcmLayout got = LayoutOf(converted);
        EXPECT_EQ(got.BlockAlign, wanted.BlockAlign);
        EXPECT_EQ(got.SamplesPerBlock, wanted.SamplesPerBlock);
        // The last block is padded by less than one block.
        const double frames = 0.7 * format.SampleRate;
        const auto blocks = static_cast<std::size_t>(std::ceil(frames / got.SamplesPerBlock));
        EXPECT_EQ(got.DataSize, blocks * static_cast<std::size_t>(got.BlockAlign));
        const std::string result = temp.File("result.wav");
        WriteBytes(result, converted);
        TSoxFacts facts;
        ASSERT_TRUE(SoxFacts(result, facts));
        EXPECT_EQ(facts.Rate, format.SampleRate);
        EXPECT_NEAR(static_cast<double>(facts.Samples), frames, got.SamplesPerBlock);
        EXPECT_NEAR(facts.MaxAmplitude, 0.5, 0.05);
    }
}

// ---- Cut inputs: every decoder, several cut points ----

struct TCodec {
    const char* Label; // the file name
    const char* SoxArgs;
    int Rewritten = 0; // libsndfile's format to rewrite the sox file in (Opus)
};

const TCodec Codecs[] = {
    {"pcm16.wav", "-r 44100 -c 2 -b 16 {} synth 1 sine 440 gain -6"},
    {"pcm8.wav", "-r 22050 -c 1 -e unsigned -b 8 {} synth 1 sine 440 gain -6"},
    {"pcm24.wav", "-r 48000 -c 2 -b 24 {} synth 1 sine 440 gain -6"},
    {"float32.wav", "-r 44100 -c 1 -e floating-point -b 32 {} synth 1 sine 440 gain -6"},
    {"float64.wav", "-r 44100 -c 2 -e floating-point -b 64 {} synth 1 sine 440 gain -6"},
    {"ima.wav", "-r 22050 -c 1 -e ima-adpcm {} synth 1 sine 440 gain -6"},
    {"ms.wav", "-r 22050 -c 2 -e ms-adpcm {} synth 1 sine 440 gain -6"},
    {"alaw.wav", "-r 8000 -c 1 -e a-law {} synth 1 sine 440 gain -6"},
    {"ulaw.wav", "-r 8000 -c 1 -e u-law {} synth 1 sine 440 gain -6"},
    {"gsm.wav", "-r 8000 -c 1 -e gsm-full-rate {} synth 1 sine 440 gain -6"},
    {"s16.flac", "-r 44100 -c 2 -b 16 {} synth 1 sine 440 gain -6"},
    {"s24.flac", "-r 48000 -c 1 -b 24 {} synth 1 sine 440 gain -6"},
    {"vorbis.ogg", "-r 44100 -c 2 {} synth 1 sine 440 gain -6"},
    {"opus.opus", "-r 48000 -c 2 -b 16 {} synth 1 sine 440 gain -6",
     SF_FORMAT_OGG | SF_FORMAT_OPUS},
    {"lame.mp3", "-r 44100 -c 2 {} synth 1 sine 440 gain -6"},
};

void PrintTo(const TCodec& codec, std::ostream* out) {
    *out << codec.Label;
}

class CutInput : public ::testing::TestWithParam<TCodec> {
protected:
    TTempFolder Temp;
};

// Refused with a message naming the file, or converted as far as it decodes: never an empty
// sound, nor more than the whole one.
TEST_P(CutInput, IsRefusedOrConvertedAsFarAsItDecodes) {
    const TCodec& codec = GetParam();
    std::string whole = Temp.File(std::string("whole-") + codec.Label);
    if (codec.Rewritten != 0) {
        const std::string wav = Temp.File("source.wav");
        Sox(SoxLine(codec.SoxArgs, wav));
        Rewrite(wav, whole, codec.Rewritten);
    } else {
        Sox(SoxLine(codec.SoxArgs, whole));
    }
    const TBytes bytes = ReadBytes(whole);
    const qv::TTargetFormat target{0x0001, 16, 1, 22050};
    TBytes full;
    ASSERT_EQ(qv::ConvertSoundFile(whole, target, full), "");
    for (const double keep : {0.02, 0.25, 0.5, 0.75, 0.97}) {
        const auto size = static_cast<std::size_t>(static_cast<double>(bytes.size()) * keep);
        const std::string cut = Temp.File(std::to_string(size) + "-" + codec.Label);
        WriteBytes(cut, TBytes(bytes.begin(), bytes.begin() + static_cast<long>(size)));
        TBytes converted;
        const std::string problem = qv::ConvertSoundFile(cut, target, converted);
        std::string outcome;
        if (problem.empty()) {
            const std::string result = Temp.File("cut-result.wav");
            WriteBytes(result, converted);
            TSoxFacts facts;
            ASSERT_TRUE(SoxFacts(result, facts));
            EXPECT_GT(facts.Samples, 0) << cut;
            EXPECT_LE(converted.size(), full.size()) << cut;
            outcome = "converted " + std::to_string(facts.Samples) + " of 22050 frames";
        } else {
            EXPECT_TRUE(problem == "Damaged sound file " + cut ||
                        problem == "Not a sound file " + cut)
                << problem;
            EXPECT_TRUE(converted.empty());
            outcome = problem.substr(0, problem.find(" sound file") + 11);
        }
        // The table of outcomes, for the record.
        RecordProperty(std::to_string(static_cast<int>(keep * 100)) + "%", outcome);
        std::cout << codec.Label << " cut to " << static_cast<int>(keep * 100) << "%: " << outcome
                  << "\n";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CutInput, ::testing::ValuesIn(Codecs), [](const auto& test) {
    std::string name = test.param.Label;
    for (char& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
});

} // namespace
} // namespace qvtest
