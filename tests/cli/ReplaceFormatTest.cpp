// The format check of qvagg replace on real sound files: a warning line for a file of another
// format than its entry's, and --strict refusing it with the archive left as it was.
#include "tests/cli/QvaggRun.h"
#include "tests/support/ArchiveBuilder.h"
#include "tests/support/WavFixtures.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qvtest {
namespace {

struct TFormatCase {
    const char* Entry; // fixture kind of the entry a.wav
    const char* File;  // fixture kind of the replacing a.wav
    bool Warns;
};

std::ostream& operator<<(std::ostream& out, const TFormatCase& c) {
    return out << c.Entry << " <- " << c.File;
}

// a.wav of the entry kind and keep.wav, and the replacing a.wav in a WAV folder.
struct TFormatFixture {
    TTempFolder Folder;
    TTempFolder Wavs;
    std::string Archive = Folder.File("x.agg");
    TBytes Before;
    TBytes Keep = MakeSound(WavKind("pcm16-stereo-22050"));

    explicit TFormatFixture(const char* entryKind) {
        TArchiveBuilder builder;
        builder.Add("a.wav", MakeSound(WavKind(entryKind)));
        builder.Add("keep.wav", Keep);
        Before = builder.WriteTo(Archive).Bytes;
    }
    std::string Wav(const std::string& name, const char* kind) const {
        return WriteSound(Wavs, WavKind(kind), name);
    }
    // The named entry's content, extracted by qvagg.
    TBytes Entry(const std::string& name) const {
        TTempFolder out;
        const TQvaggResult run = RunQvagg({"extract", Archive, "--to", out.Path().string(), name});
        EXPECT_EQ(run.Status, 0) << run.Err;
        return ReadBytes(out.File(name));
    }
};

std::string WarningLine(const TFormatCase& c) {
    return "Format differs a.wav: " + WavKind(c.Entry).Describe + " -> " + WavKind(c.File).Describe;
}

class QvaggReplaceFormat : public ::testing::TestWithParam<TFormatCase> {};

TEST_P(QvaggReplaceFormat, WarnsAndReplaces) {
    const TFormatCase& c = GetParam();
    TFormatFixture f(c.Entry);
    const TQvaggResult run = RunQvagg({"replace", f.Archive, f.Wav("a.wav", c.File)});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(HasLine(run.Err, WarningLine(c)), c.Warns) << run.Err;
    if (!c.Warns) {
        EXPECT_EQ(run.Err.find("Format differs"), std::string::npos) << run.Err;
    }
    // The warning comes before anything is written.
    EXPECT_EQ(Lines(run.Err).front().rfind(c.Warns ? "Format differs" : "Writing agg headers", 0),
              0u);
    EXPECT_EQ(f.Entry("a.wav"), MakeSound(WavKind(c.File)));
}

TEST_P(QvaggReplaceFormat, StrictRefusesWhatWouldBeWarnedAbout) {
    const TFormatCase& c = GetParam();
    TFormatFixture f(c.Entry);
    const TQvaggResult run = RunQvagg({"replace", "--strict", f.Archive, f.Wav("a.wav", c.File)});
    if (!c.Warns) {
        EXPECT_EQ(run.Status, 0) << run.Err;
        EXPECT_EQ(f.Entry("a.wav"), MakeSound(WavKind(c.File)));
        return;
    }
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(Lines(run.Err), (std::vector<std::string>{
                                  WarningLine(c), Message("Format differs, not replaced a.wav")}));
    EXPECT_EQ(ReadBytes(f.Archive), f.Before);
    EXPECT_EQ(FolderListing(f.Folder.Path().string()), std::vector<std::string>{"x.agg"});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QvaggReplaceFormat,
    ::testing::Values(TFormatCase{"pcm16-mono-22050", "pcm16-mono-22050", false},
                      TFormatCase{"pcm8-mono-22050", "pcm16-mono-22050", true},
                      TFormatCase{"pcm16-mono-22050", "pcm16-stereo-22050", true},
                      TFormatCase{"pcm16-stereo-22050", "pcm16-stereo-44100", true},
                      TFormatCase{"pcm8-mono-22050", "pcm8-mono-44100", true},
                      TFormatCase{"pcm16-mono-22050", "ima-adpcm-mono-22050", true},
                      TFormatCase{"ms-adpcm-stereo-22050", "pcm16-stereo-22050", true},
                      // Stored as extensible, but the same PCM sound.
                      TFormatCase{"pcm16-stereo-44100", "extensible-pcm16-stereo-44100", false},
                      TFormatCase{"pcm16-mono-22050", "not-riff", true},
                      TFormatCase{"pcm16-mono-22050", "aiff-pcm16-mono-22050", true},
                      TFormatCase{"not-riff", "pcm16-mono-22050", true},
                      // Nothing known to differ between two contents that are no WAV.
                      TFormatCase{"not-riff", "riff-not-wave", false}),
    [](const auto& test) { return "case" + std::to_string(test.index); });

TEST(QvaggReplaceFormat, StrictStillReplacesTheFilesOfTheSameFormat) {
    TFormatFixture f("pcm8-mono-22050");
    const TBytes oldA = f.Entry("a.wav");
    const TQvaggResult run =
        RunQvagg({"replace", "--strict", f.Archive, f.Wav("a.wav", "pcm16-mono-22050"),
                  f.Wav("keep.wav", "pcm16-stereo-22050")});
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(HasLine(run.Err, Message("Format differs, not replaced a.wav"))) << run.Err;
    EXPECT_TRUE(HasLine(run.Err, "Replacing keep.wav")) << run.Err;
    EXPECT_FALSE(HasLine(run.Err, "Replacing a.wav")) << run.Err;
    EXPECT_EQ(f.Entry("a.wav"), oldA);
    EXPECT_EQ(f.Entry("keep.wav"), MakeSound(WavKind("pcm16-stereo-22050")));
}

} // namespace
} // namespace qvtest
