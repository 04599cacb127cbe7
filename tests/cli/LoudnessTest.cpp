// qvagg and loudness: list's loudness and true peak, replace and update --convert
// --match-loudness (checked by ffmpeg's meter), add --format --loudness, the usage errors, a
// cut sound that never becomes an empty entry, and sound files told by their codec.
#include "tests/cli/QvaggRun.h"
#include "tests/support/ArchiveBuilder.h"
#include "tests/support/ArchiveReader.h"
#include "tests/support/LevelMeters.h"
#include "tests/support/SoxTool.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qvtest {
namespace {

// sox in its repeatable mode: the same noise in every run.
void Sox(const std::string& args) {
    std::string out;
    // A failed ASSERT leaves only this helper, not the test that called it. The test goes on and
    // fails again where it reads the sound that was never made, so the first failure printed, with
    // sox's own output, is the one to look at.
    ASSERT_TRUE(RunSox("-R " + args, out)) << args << ": " << out;
}

// An archive of a quiet voice-like entry (door.wav, PCM 16-bit mono 22050 Hz) and a loud effect
// (bell.wav, PCM 16-bit stereo 44100 Hz), and louder or quieter new sounds for them.
class Loudness : public ::testing::TestWithParam<ERoad> {
protected:
    // Two folders, because new sounds may have the file name of a source: bell.wav is made in
    // both, and in one folder the new one would take the place of the sound the archive was built
    // from.
    TTempFolder Folder;
    TTempFolder New;
    // Initialised from Folder, so it must stay declared after it.
    std::string Archive = Folder.File("x.agg");

    void SetUp() override {
        const std::string door = Folder.File("door.wav");
        const std::string bell = Folder.File("bell.wav");
        // A sweep of 0.3 s at -20 dB and 0.2 s of silence, played once and repeated twice: 3 x 0.5
        // s = 1.5 s. The pauses make it voice-like and leave enough sound for a loudness meter,
        // which measures in blocks of 0.4 s.
        Sox("-n -r 22050 -c 1 -b 16 '" + door +
            "' synth 0.3 sine 300-700 gain -20 pad 0 0.2 repeat 2");
        Sox("-n -r 44100 -c 2 -b 16 '" + bell + "' synth 1 pinknoise gain -6");
        TArchiveBuilder builder;
        builder.Add("bell.wav", ReadBytes(bell));
        builder.Add("door.wav", ReadBytes(door));
        builder.WriteTo(Archive);
    }
    // Sends the same arguments down the road of the current parameter, so every TEST_P of this
    // fixture has to hold on both roads.
    TQvaggResult Run(std::vector<std::string> args) { return RunQvagg(OnRoad(GetParam(), args)); }
    // The entry's content in a file of its own.
    std::string Extracted(const std::string& name) {
        // Loads the archive anew on each call and so sees what the last run of qvagg wrote. The
        // path depends on the name alone: take the reading of one extraction before making the
        // next of the same entry.
        for (const TStoredEntry& entry : ReadStoredArchive(Archive).Entries) {
            if (entry.Name == name) {
                const std::string path = Folder.File("extracted-" + name);
                WriteBytes(path, entry.Content);
                return path;
            }
        }
        // ADD_FAILURE marks the test as failed but does not leave the function, hence the empty
        // path returned after it.
        ADD_FAILURE() << "no entry " << name;
        return {};
    }
};

TEST_P(Loudness, MatchLoudnessGivesEachReplacementItsEntrysLoudness) {
    // Both readings are taken before the run, since replace puts new content into these very
    // entries.
    const double doorBefore = *FfmpegLoudness(Extracted("door.wav")).Lufs;
    const double bellBefore = *FfmpegLoudness(Extracted("bell.wav")).Lufs;
    // A loud FLAC for the quiet entry; a quiet WAV of the entry's own format for the loud one,
    // which is converted too, so that its gain applies.
    const std::string door = New.File("door.flac");
    // Already 44100 Hz, 16-bit and stereo like the entry, so only the gain calls for a conversion
    // here.
    const std::string bell = New.File("bell.wav");
    Sox("-n -r 48000 -c 2 -b 24 '" + door + "' synth 0.8 sine 440 gain -3");
    Sox("-n -r 44100 -c 2 -b 16 '" + bell + "' synth 1 pinknoise gain -30");
    const TQvaggResult run = Run({"replace", "--convert", "--match-loudness", Archive, door, bell});
    ASSERT_EQ(run.Status, 0) << run.Err;
    // The text looked for stops at the sign: it fixes the direction of the gain and that its line
    // follows the conversion's at once. The amount is left to the meter below, which judges the
    // stored result.
    EXPECT_NE(run.Err.find("Converting door.wav\nGain door.wav: -"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("Converting bell.wav\nGain bell.wav: +"), std::string::npos) << run.Err;
    for (const auto& [name, before] :
         {std::pair{"door.wav", doorBefore}, {"bell.wav", bellBefore}}) {
        // Measured by ffmpeg on the extracted entry, so qvagg's own meter is not used to prove
        // itself.
        const TMeterReading after = FfmpegLoudness(Extracted(name));
        ASSERT_TRUE(after.Lufs && after.TruePeak) << name;
        EXPECT_NEAR(*after.Lufs, before, 0.5) << name;
        // The ceiling holds for both directions, but it is the raised bell.wav that could pass it.
        EXPECT_LE(*after.TruePeak, -1.0) << name;
    }
}

TEST_P(Loudness, AGainThatWouldPassTheCeilingIsReducedAndSaysByHowMuch) {
    // Pink noise brought to the loudness of bell.wav (about -11 LUFS) would peak above 0 dBTP.
    const std::string bell = New.File("bell.flac");
    // The colon starts a second chain of sox effects, whose output follows the first: one second
    // at -40 dB, then a burst of 0.01 s at -1 dB. So short a burst adds little to the loudness but
    // sets the peak. With the peak already near -1 dB, a gain of even a few dB towards bell.wav's
    // loudness would pass the ceiling.
    Sox("-n -r 44100 -c 2 -b 16 '" + bell +
        "' synth 1 sine 200 gain -40 pad 0 0.0 : synth 0.01 "
        "sine 200 gain -1");
    const TQvaggResult run = Run({"update", "--convert", "--match-loudness", Archive, bell});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Err.find("to keep the true peak at or below -1.0 dBTP"), std::string::npos)
        << run.Err;
    // Only the peak is checked: a reduced gain leaves the entry short of bell.wav's loudness, so
    // comparing the two would fail.
    const TMeterReading after = FfmpegLoudness(Extracted("bell.wav"));
    ASSERT_TRUE(after.TruePeak);
    EXPECT_LE(*after.TruePeak, -1.0);
}

TEST_P(Loudness, AddSetsNewEntriesToTheLoudnessAsked) {
    // The entry is looked up as horn.wav further down: a converted sound goes in under its own
    // name with the extension .wav.
    const std::string horn = New.File("horn.ogg");
    Sox("-n -r 44100 -c 2 '" + horn + "' synth 1 sine 600 gain -25");
    const TQvaggResult run =
        Run({"add", "--format", "22050:16:1", "--loudness", "-16", Archive, horn});
    ASSERT_EQ(run.Status, 0) << run.Err;
    // The source lies well below -16 LUFS, so the gain has to be a rise.
    EXPECT_NE(run.Err.find("Gain horn.wav: +"), std::string::npos) << run.Err;
    const TMeterReading after = FfmpegLoudness(Extracted("horn.wav"));
    ASSERT_TRUE(after.Lufs);
    EXPECT_NEAR(*after.Lufs, -16, 0.5);
}

// The generator ends each test's name with its road. GoogleTest takes only letters, digits and
// underscores there.
INSTANTIATE_TEST_SUITE_P(Roads, Loudness, ::testing::ValuesIn(BothRoads), [](const auto& test) {
    return test.param == ERoad::Direct ? "Direct" : "WorkFolder";
});

// Neither x.agg nor a.wav is made: each call has to stop at its options, with the usage status 2
// and not the status 1 of a failed run.
TEST(LoudnessOptions, AreRefusedWhereTheyMeanNothing) {
    TTempFolder folder;
    const struct {
        std::vector<std::string> Args;
        const char* Message;
    } cases[] = {
        {{"replace", "--match-loudness", "x.agg", "a.wav"},
         "replace --match-loudness needs --convert"},
        {{"add", "--loudness", "-16", "x.agg", "a.wav"},
         "add --loudness needs --format or --format-like"},
        {{"add", "--format", "22050:16:1", "--loudness", "loud", "x.agg", "a.wav"},
         "--loudness needs a loudness in LUFS from -70 to 0"},
        {{"add", "--format", "22050:16:1", "--loudness=3", "x.agg", "a.wav"},
         "--loudness needs a loudness in LUFS from -70 to 0"},
        {{"add", "--match-loudness", "x.agg", "a.wav"}, "unknown option --match-loudness"},
    };
    // The range is tried with a word and with 3, which lies above 0, once as a separate argument
    // and once after an equals sign. The last case shows that an option known to replace is still
    // unknown to add.
    for (const auto& test : cases) {
        const TQvaggResult run = RunQvagg(test.Args);
        EXPECT_EQ(run.Status, 2) << test.Message;
        EXPECT_NE(run.Err.find(test.Message), std::string::npos) << run.Err;
    }
}

// list --long and --json: loudness beside the peak; a silent entry told from one that does not
// decode.
TEST(ListLoudness, TellsSilenceFromAnEntryThatDoesNotDecode) {
    TTempFolder folder;
    const std::string tone = folder.File("tone.wav");
    const std::string silent = folder.File("silent.wav");
    const std::string floats = folder.File("float.wav");
    Sox("-n -r 22050 -c 1 -b 16 '" + tone + "' synth 1 sine 1000 gain -6");
    // The option -D turns off dither, whose faint noise could give the file a finite peak in place
    // of pure silence.
    Sox("-D -n -r 22050 -c 1 -b 16 '" + silent + "' trim 0 0.5");
    Sox("-n -r 44100 -c 1 -e floating-point -b 32 '" + floats + "' synth 1 sine 440 gain -3");
    TBytes cut = ReadBytes(tone);
    // The header is left as it was and still announces the full second, while only about half of
    // the samples follow. That contradiction is what makes the entry damaged and not merely short.
    cut.resize(cut.size() / 2);
    const std::string archive = folder.File("x.agg");
    TArchiveBuilder builder;
    // Added in name order; the indexes below rely on it: 0 is cut.wav, 1 float.wav, 2 silent.wav
    // and 3 tone.wav.
    builder.Add("cut.wav", cut);
    builder.Add("float.wav", ReadBytes(floats));
    builder.Add("silent.wav", ReadBytes(silent));
    builder.Add("tone.wav", ReadBytes(tone));
    builder.WriteTo(archive);

    TQvaggResult run = RunQvagg({"list", "--json", archive});
    // An entry that does not decode is a finding about that entry, not a failure of list, so the
    // status stays 0.
    ASSERT_EQ(run.Status, 0) << run.Err;
    const auto entries = nlohmann::json::parse(run.Out);
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_FALSE(entries[0]["decoded"].get<bool>());
    EXPECT_EQ(entries[0]["decode_problem"], "Damaged sound file cut.wav");
    EXPECT_TRUE(entries[0]["peak_dbfs"].is_null());
    EXPECT_NEAR(entries[1]["peak_dbfs"].get<double>(), -3.0, 0.1);
    // A mono sine reads about 3 LU below its peak: -3 - 3 = -6. The meter's weighting lifts 1000
    // Hz by about 0.7 dB over 440 Hz, which leaves this tone at about -6.7.
    EXPECT_NEAR(entries[1]["loudness_lufs"].get<double>(), -6.7, 0.5);
    // Silence has no finite level and JSON has no number for minus infinity, so the levels are
    // null here as the peak is for cut.wav. Only "decoded" and "decode_problem" tell the two
    // apart.
    for (const char* key : {"peak_dbfs", "loudness_lufs", "true_peak_dbtp"}) {
        EXPECT_TRUE(entries[2]["decoded"].get<bool>());
        EXPECT_TRUE(entries[2][key].is_null()) << key;
        EXPECT_TRUE(entries[2]["decode_problem"].is_null());
    }
    // The same sum at 1000 Hz, where the meter's weighting cancels its fixed offset: -6 - 3 = -9.
    EXPECT_NEAR(entries[3]["loudness_lufs"].get<double>(), -9.0, 0.5);
    EXPECT_NEAR(entries[3]["true_peak_dbtp"].get<double>(), -6.0, 0.2);

    run = RunQvagg({"list", "--long", archive});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Out.find("-3.0 dBFS   -6.7 LUFS   float.wav\n"), std::string::npos) << run.Out;
    // The text form can print what JSON cannot: silence shows as -inf in both columns.
    EXPECT_NE(run.Out.find("-inf dBFS   -inf LUFS   silent.wav\n"), std::string::npos) << run.Out;
}

// The cut Ogg of a sound of one second never becomes an empty entry.
TEST(CutSound, IsRefusedNotTakenAsAnEmptySound) {
    TTempFolder folder;
    const std::string door = folder.File("door.wav");
    Sox("-n -r 22050 -c 1 -b 16 '" + door + "' synth 0.5 sine 440");
    const std::string archive = folder.File("y.agg");
    TArchiveBuilder builder;
    builder.Add("door.wav", ReadBytes(door));
    builder.WriteTo(archive);
    const std::string full = folder.File("full.ogg");
    Sox("-n -r 44100 -c 1 '" + full + "' synth 1 sine 440 gain -6");
    TBytes bytes = ReadBytes(full);
    // The first three quarters stay, and with them the start by which the file is told as Ogg. The
    // trouble shows only when the sound is read to its end.
    bytes.resize(bytes.size() * 3 / 4);
    const std::string cut = folder.File("door.ogg");
    // The same bytes under two names: door.ogg finds the entry door.wav to replace, while horn.ogg
    // is new to the archive, as add needs it to be.
    const std::string newCut = folder.File("horn.ogg");
    WriteBytes(cut, bytes);
    WriteBytes(newCut, bytes);
    const TBytes before = ReadStoredArchive(archive).Entries.at(0).Content;
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"replace", "--convert", archive, cut},
          std::vector<std::string>{"add", "--format", "22050:16:1", archive, newCut}}) {
        const TQvaggResult run = RunQvagg(args);
        EXPECT_EQ(run.Status, 1) << args[0];
        // The sound file comes last in both argument lists, so args.back() is its path, and the
        // message repeats that path as given.
        EXPECT_NE(run.Err.find("Damaged sound file " + args.back()), std::string::npos) << run.Err;
    }
    const TStoredArchive after = ReadStoredArchive(archive);
    // One entry means that add left no horn.wav behind, not even an empty one; the content shows
    // that replace kept the old door.wav.
    ASSERT_EQ(after.Entries.size(), 1u);
    EXPECT_EQ(after.Entries[0].Content, before);
}

// The format warning names a sound file's codec; bytes that only start like an MPEG frame are no
// sound and leave standard error to qvagg's own lines (the MPEG decoder would warn there).
TEST(CodecNames, SoundFilesAreToldByTheirCodecAndFrameLikeBytesStayQuiet) {
    TTempFolder folder;
    const std::string door = folder.File("door.wav");
    Sox("-n -r 22050 -c 1 -b 16 '" + door + "' synth 0.2 sine 440");
    const std::string archive = folder.File("x.agg");
    TBytes frameLike = {0xFF, 0xFB, 0x90, 0x64};
    const TBytes rest = PatternBytes(3000, 9);
    frameLike.insert(frameLike.end(), rest.begin(), rest.end());
    TArchiveBuilder builder;
    builder.Add("door.wav", ReadBytes(door));
    builder.Add("frame.wav", frameLike);
    builder.WriteTo(archive);
    TQvaggResult run = RunQvagg({"list", "--long", archive});
    ASSERT_EQ(run.Status, 0) << run.Err;
    // Standard error has to be empty, not just free of a certain text: a decoder library that
    // prints by itself would show up here.
    EXPECT_EQ(run.Err, "");
    EXPECT_NE(run.Out.find("not WAV"), std::string::npos) << run.Out;

    const std::string flac = folder.File("door.flac");
    const std::string mp3 = folder.File("horn.mp3");
    const std::string odd = folder.File("odd.wav");
    Sox("-n -r 48000 -c 2 -b 24 '" + flac + "' synth 0.6 sine 440");
    Sox("-n -r 44100 -c 1 '" + mp3 + "' synth 1 sine 440");
    WriteBytes(odd, frameLike);
    run = RunQvagg({"replace", "--dry-run", archive, flac});
    EXPECT_EQ(run.Status, 1) << run.Err; // door.flac is no entry's name without --convert
    run = RunQvagg({"replace", "--convert", "--dry-run", archive, flac});
    // The old entry stands left of the arrow and the new file right of it. The lengths come from
    // the sox calls: synth 0.2 gives 0.20 s and synth 0.6 gives 0.60 s.
    EXPECT_NE(run.Err.find("Format differs door.wav: PCM 16-bit mono 22050 Hz 0.20 s -> FLAC "
                           "24-bit stereo 48000 Hz 0.60 s"),
              std::string::npos)
        << run.Err;
    // Without --format nothing is converted. The MP3, a sound but no WAV, brings a message of
    // qvagg with its whole path; odd.wav, whose bytes are no sound at all, brings a plain log line
    // with its bare name.
    run = RunQvagg({"add", archive, mp3, odd});
    EXPECT_EQ(run.Status, 1);
    for (const std::string& line :
         {"qvagg: Not a WAV file " + mp3, std::string("Not a WAV file odd.wav")}) {
        EXPECT_NE(run.Err.find(line + "\n"), std::string::npos) << run.Err;
    }
    EXPECT_EQ(run.Err.find("warning"), std::string::npos) << run.Err;
}

} // namespace
} // namespace qvtest
