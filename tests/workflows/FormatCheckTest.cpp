// The replace command's question about files of another sound format: asked once per command
// with every such file, and its answer kept.
#include "tests/support/WavFixtures.h"
#include "tests/workflows/EditHarness.h"

#include <algorithm>

namespace qvtest {
namespace {

// Answers as told and records what it was asked.
class TRecordingQuestion final : public qv::IFormatQuestion {
public:
    explicit TRecordingQuestion(bool answer) : Answer(answer) {}
    bool ReplaceDespiteFormat(const std::vector<qv::TFormatChange>& changes) override {
        Asked.push_back(changes);
        return Answer;
    }
    bool Answer;
    std::vector<std::vector<qv::TFormatChange>> Asked;
};

// a.wav 8-bit, b.wav and c.wav 16-bit mono; the replacing a.wav and c.wav are 16-bit stereo,
// b.wav is 16-bit mono as its entry.
struct FormatQuestion : public ::testing::Test {
    void SetUp() override {
        TArchiveBuilder builder;
        builder.Add("a.wav", MakeSound(WavKind("pcm8-mono-22050")));
        builder.Add("b.wav", MakeSound(WavKind("pcm16-mono-22050")));
        builder.Add("c.wav", MakeSound(WavKind("pcm16-mono-22050")));
        h.Open(builder);
        h.ListWavs({h.Wav("c.wav", Stereo), h.Wav("b.wav", MakeSound(WavKind("pcm8-mono-22050"))),
                    h.Wav("a.wav", Stereo)});
    }
    TEditHarness h;
    TBytes Stereo = MakeSound(WavKind("pcm16-stereo-22050"));
};

TEST_F(FormatQuestion, IsAskedOnceWithEveryFileOfAnotherFormat) {
    // b.wav's file is 8-bit in place of 16-bit: all three differ.
    TRecordingQuestion question(true);
    h.Session.FormatQuestion = &question;
    EXPECT_TRUE(h.Session.Replace()) << ::testing::PrintToString(h.Box.Texts);
    ASSERT_EQ(question.Asked.size(), 1u);
    std::vector<std::string> names;
    for (const qv::TFormatChange& change : question.Asked[0]) {
        names.push_back(change.Name);
    }
    EXPECT_EQ(names, (TStrings{"a.wav", "b.wav", "c.wav"}));
    EXPECT_EQ(question.Asked[0][0].Entry.Describe(), "PCM 8-bit mono 22050 Hz 0.50 s");
    EXPECT_EQ(question.Asked[0][0].File.Describe(), "PCM 16-bit stereo 22050 Hz 1.25 s");
    EXPECT_EQ(h.Log.Lines.front(),
              "Format differs a.wav: PCM 8-bit mono 22050 Hz 0.50 s -> PCM 16-bit stereo 22050 Hz "
              "1.25 s");
    EXPECT_EQ(ContentOf(ReadArchive(h.ArchivePath), "a.wav"), Stereo);
}

TEST_F(FormatQuestion, NoKeepsTheEntriesOfThoseFilesAndReplacesTheOthers) {
    // b.wav's file made 16-bit mono like its entry: only a.wav and c.wav differ.
    h.Wav("b.wav", MakeSound(WavKind("pcm16-mono-22050")));
    const TBytes oldA = MakeSound(WavKind("pcm8-mono-22050"));
    TRecordingQuestion question(false);
    h.Session.FormatQuestion = &question;
    EXPECT_FALSE(h.Session.Replace());
    ASSERT_EQ(question.Asked.size(), 1u);
    EXPECT_EQ(question.Asked[0].size(), 2u);
    EXPECT_EQ(h.Box.Texts, (TStrings{"Format differs, not replaced a.wav",
                                     "Format differs, not replaced c.wav"}));
    const auto entries = ReadArchive(h.ArchivePath);
    EXPECT_EQ(ContentOf(entries, "a.wav"), oldA);
    EXPECT_EQ(ContentOf(entries, "c.wav"), MakeSound(WavKind("pcm16-mono-22050")));
    EXPECT_NE(std::find(h.Log.Lines.begin(), h.Log.Lines.end(), "Replacing b.wav"),
              h.Log.Lines.end());
}

TEST_F(FormatQuestion, IsNotAskedWhenEveryFormatMatches) {
    h.Wav("a.wav", MakeSound(WavKind("pcm8-mono-22050")));
    h.Wav("b.wav", MakeSound(WavKind("pcm16-mono-22050")));
    h.Wav("c.wav", MakeSound(WavKind("pcm16-mono-22050")));
    TRecordingQuestion question(false);
    h.Session.FormatQuestion = &question;
    EXPECT_TRUE(h.Session.Replace()) << ::testing::PrintToString(h.Box.Texts);
    EXPECT_TRUE(question.Asked.empty());
}

} // namespace
} // namespace qvtest
