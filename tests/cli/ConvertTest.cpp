// qvagg converting on its way in: replace --convert, add --format / --format-like and
// update --convert, on both roads, with real sounds made by sox and every result decoded by sox;
// list's peak level.
#include "tests/cli/QvaggRun.h"
#include "tests/support/ArchiveBuilder.h"
#include "tests/support/ArchiveReader.h"
#include "tests/support/SoxTool.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace qvtest {
namespace {

// door.wav (PCM 8-bit mono 22,050 Hz) and raw.wav (no WAV) in an archive, and new sounds in a
// folder of their own.
class Convert : public ::testing::TestWithParam<ERoad> {
protected:
    TTempFolder Folder;
    TTempFolder New;
    // Built from Folder, so it has to stay declared after it: members are constructed in the order
    // of their declaration.
    std::string Archive = Folder.File("x.agg");
    TBytes Raw = PatternBytes(3000, 5);

    // The last number given to MakeSoxSound is the length in seconds: door.wav lasts 0.3 s, which
    // is 0.3 * 22,050 = 6615 samples. NewSound makes 1.0 s, so the length alone tells a replaced
    // entry from the old one.
    void SetUp() override {
        const std::string door = Folder.File("door-source.wav");
        MakeSoxSound(door, false, 22050, 1, 8, 0.3);
        TArchiveBuilder builder;
        builder.Add("door.wav", ReadBytes(door));
        builder.Add("raw.wav", Raw);
        builder.WriteTo(Archive);
    }
    // The defaults, 44,100 Hz and stereo, both differ from door.wav, so a conversion to its format
    // has to change the rate and the channels. Returns the path to put on the command line.
    std::string NewSound(const std::string& name, int rate = 44100, int channels = 2) {
        const std::string path = New.File(name);
        MakeSoxSound(path, false, rate, channels, 0, 1.0);
        return path;
    }
    // Each TEST_P goes through here, which is what makes it run on the road of its parameter; a
    // direct RunQvagg would test the same thing twice.
    TQvaggResult Run(std::vector<std::string> args) { return RunQvagg(OnRoad(GetParam(), args)); }
    // The facts sox finds in the entry's content.
    TSoxFacts EntryFacts(const std::string& name) {
        // Read from the disk on each call, so the facts are those after the latest run.
        const TStoredArchive stored = ReadStoredArchive(Archive);
        for (const TStoredEntry& entry : stored.Entries) {
            if (entry.Name == name) {
                const std::string path = Folder.File("extracted-" + name);
                WriteBytes(path, entry.Content);
                TSoxFacts facts;
                SoxFacts(path, facts);
                return facts;
            }
        }
        // FAIL and the ASSERT macros return without a value and do not compile in a function that
        // returns one. ADD_FAILURE marks the test as failed and lets the caller go on with default
        // facts.
        ADD_FAILURE() << "no entry " << name;
        return {};
    }
    // Unlike EntryFacts, a name that is not in the archive gives empty bytes and no failure.
    TBytes EntryContent(const std::string& name) {
        for (const TStoredEntry& entry : ReadStoredArchive(Archive).Entries) {
            if (entry.Name == name) {
                return entry.Content;
            }
        }
        return {};
    }
};

TEST_P(Convert, ReplaceConvertsToTheEntrysFormatAndKeepsANonWavEntryAsItIs) {
    const std::string flac = NewSound("door.flac");
    const std::string raw = NewSound("raw.ogg");
    const TQvaggResult run = Run({"replace", "--convert", Archive, flac, raw});
    ASSERT_EQ(run.Status, 0) << run.Err;
    // The line names the entry, door.wav, and not the file door.flac it is made from.
    EXPECT_NE(run.Err.find("Converting door.wav\nDone\n"), std::string::npos) << run.Err;
    // The entry that is no WAV takes the file as it is; nothing was known to differ.
    EXPECT_EQ(run.Err.find("Converting raw.wav"), std::string::npos) << run.Err;
    EXPECT_EQ(EntryContent("raw.wav"), ReadBytes(raw));

    const TSoxFacts door = EntryFacts("door.wav");
    EXPECT_EQ(door.Encoding, "Unsigned Integer PCM");
    EXPECT_EQ(door.Bits, 8);
    EXPECT_EQ(door.Rate, 22050);
    EXPECT_EQ(door.Channels, 1);
    // 1.0 s at 22,050 Hz. Samples taken over without resampling would be 44,100 of them, and at
    // half the speed a tone of 1000 Hz would be found near 500.
    EXPECT_NEAR(static_cast<double>(door.Samples), 22050, 1);
    EXPECT_NEAR(door.RoughFrequency, 1000, 30);
}

TEST_P(Convert, ReplaceWithoutConvertLooksForTheFilesOwnName) {
    const TBytes before = ReadBytes(Archive);
    // The file is one that --convert pairs with door.wav; without the option its extension counts,
    // and the archive has no door.flac.
    const TQvaggResult run = Run({"replace", Archive, NewSound("door.flac")});
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find("door.flac is not found in agg file"), std::string::npos) << run.Err;
    EXPECT_EQ(ReadBytes(Archive), before);
}

TEST_P(Convert, ABrokenSoundIsNamedAndItsEntryKept) {
    const std::string flac = NewSound("door.flac");
    TBytes cut = ReadBytes(flac);
    // The first half keeps the marker at the start of a FLAC file, so the file still looks like
    // one and breaks off further on.
    cut.resize(cut.size() / 2);
    WriteBytes(flac, cut);
    const TBytes before = EntryContent("door.wav");
    const TQvaggResult run = Run({"replace", "--convert", Archive, flac});
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find("Damaged sound file " + flac), std::string::npos) << run.Err;
    EXPECT_EQ(EntryContent("door.wav"), before);
}

// The steps share one archive and build on each other: two entries after the refusal, then
// horn.wav, then bell.wav. The new entries take the stem of the file with .wav as extension.
TEST_P(Convert, AddConvertsToTheFormatAskedOrRefusesOtherSounds) {
    const std::string ogg = NewSound("horn.ogg");
    TQvaggResult run = Run({"add", Archive, ogg});
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find("Not a WAV file " + ogg), std::string::npos) << run.Err;
    EXPECT_EQ(ReadStoredArchive(Archive).Entries.size(), 2u);

    // The format reads rate, bits, channels and then the encoding: 11,025 Hz, 4 bits, mono, IMA
    // ADPCM. In 22050:12:1 below it is the 12 bits that are not known.
    run = Run({"add", "--format", "11025:4:1:ima", Archive, ogg});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const TSoxFacts horn = EntryFacts("horn.wav");
    EXPECT_EQ(horn.Encoding, "IMA ADPCM");
    EXPECT_EQ(horn.Rate, 11025);
    EXPECT_EQ(horn.Channels, 1);

    // bell.mp3 is mono already, so it is the rate and the encoding that show the format of
    // door.wav was taken.
    run = Run({"add", "--format-like", "door.wav", Archive, NewSound("bell.mp3", 48000, 1)});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const TSoxFacts bell = EntryFacts("bell.wav");
    EXPECT_EQ(bell.Encoding, "Unsigned Integer PCM");
    EXPECT_EQ(bell.Rate, 22050);
    EXPECT_EQ(bell.Channels, 1);

    for (const auto& [args, message] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--format", "22050:12:1"}, "Unknown sound format 22050:12:1"},
             {{"--format-like", "none.wav"}, "none.wav is not found in agg file"},
             {{"--format-like", "raw.wav"}, "Format not convertible raw.wav"},
         }) {
        std::vector<std::string> all = {"add"};
        all.insert(all.end(), args.begin(), args.end());
        all.push_back(Archive);
        all.push_back(NewSound("late.ogg"));
        // Read after horn.wav and bell.wav went in, so it is the state that the refused command
        // has to leave.
        const TBytes now = ReadBytes(Archive);
        run = Run(all);
        EXPECT_EQ(run.Status, 1) << message;
        EXPECT_NE(run.Err.find(message), std::string::npos) << run.Err;
        EXPECT_EQ(ReadBytes(Archive), now) << message;
    }
}

// The archive is carried from step to step: three entries after the first run, four after the
// second, and the refused commands at the end must leave those four as they are.
TEST_P(Convert, UpdateConvertsReplacementsAndNewFilesInOneRewrite) {
    // door.flac updates door.wav in its format; horn.ogg is new and takes door.wav's format;
    // step.wav is new and, with no format asked, would go in as it is.
    const std::string flac = NewSound("door.flac");
    const std::string ogg = NewSound("horn.ogg", 48000, 1);
    TQvaggResult run =
        Run({"update", "--convert", "--format-like", "door.wav", Archive, flac, ogg});
    ASSERT_EQ(run.Status, 0) << run.Err;
    EXPECT_NE(run.Err.find("Converting door.wav\nDone\n"), std::string::npos) << run.Err;
    EXPECT_NE(run.Err.find("Converting horn.wav\nDone\n"), std::string::npos) << run.Err;
    for (const std::string name : {"door.wav", "horn.wav"}) {
        const TSoxFacts facts = EntryFacts(name);
        EXPECT_EQ(facts.Encoding, "Unsigned Integer PCM") << name;
        EXPECT_EQ(facts.Rate, 22050) << name;
        EXPECT_EQ(facts.Channels, 1) << name;
        // Both sources need resampling: with the rate merely relabelled, the 44,100 Hz one would
        // come out near 500 Hz and the 48,000 Hz one near 459.
        EXPECT_NEAR(facts.RoughFrequency, 1000, 30) << name;
    }
    // Two entries and horn.wav: door.flac took the place of door.wav and was not added beside it.
    EXPECT_EQ(ReadStoredArchive(Archive).Entries.size(), 3u);

    // Without a format for new files: a WAV file goes in as it is, another sound is refused
    // and the rest of the command still done.
    const std::string step = NewSound("step.wav");
    const std::string bell = NewSound("bell.mp3");
    // The exit status is 1 for bell.mp3 although step.wav is written, so a status of 1 does not
    // mean an untouched archive here.
    run = Run({"update", "--convert", Archive, step, bell});
    EXPECT_EQ(run.Status, 1);
    EXPECT_NE(run.Err.find("Not a WAV file " + bell), std::string::npos) << run.Err;
    EXPECT_EQ(EntryContent("step.wav"), ReadBytes(step));
    EXPECT_EQ(ReadStoredArchive(Archive).Entries.size(), 4u);

    // Taken once for all rows, since none of them may change the archive.
    const TBytes before = ReadBytes(Archive);
    for (const auto& [args, message] :
         std::vector<std::pair<std::vector<std::string>, std::string>>{
             {{"--convert", "--strict"}, "--convert and --strict exclude each other"},
             {{"--format", "22050:8:1"}, "update --format and --format-like need --convert"},
             {{"--format-like", "door.wav"}, "update --format and --format-like need --convert"},
             {{"--convert", "--format", "22050:12:1"}, "Unknown sound format 22050:12:1"},
             {{"--convert", "--format-like", "raw.wav"}, "Format not convertible raw.wav"},
         }) {
        std::vector<std::string> all = {"update"};
        all.insert(all.end(), args.begin(), args.end());
        all.push_back(Archive);
        all.push_back(flac);
        // A sound with no entry yet: a command that went ahead and added it would show in the
        // bytes, even if converting door.flac again gave the same content as before.
        all.push_back(NewSound("late.ogg"));
        run = Run(all);
        // Some rows are wrong by their options alone, others only by what the archive holds, so
        // the test asks for failure and not for one exact status.
        EXPECT_NE(run.Status, 0) << message;
        EXPECT_NE(run.Err.find(message), std::string::npos) << run.Err;
        EXPECT_EQ(ReadBytes(Archive), before) << message;
    }
}

// GoogleTest makes the value of NameOf a part of the test name, so it has to be unique for each
// road and consist of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Roads, Convert, ::testing::ValuesIn(BothRoads),
                         [](const auto& test) { return std::string(NameOf(test.param)); });

// A plain TEST, because it needs the results of both roads side by side, while a parameterised one
// sees a single road. The sounds are made once, before the loops, so that both roads convert the
// same input.
TEST(ConvertRoads, BothRoadsWriteTheSameBytes) {
    TTempFolder folder;
    const std::string source = folder.File("door-source.wav");
    MakeSoxSound(source, false, 22050, 1, 8, 0.3);
    const std::string flac = folder.File("door.flac");
    MakeSoxSound(flac, true, 44100, 2, 16, 0.5);
    std::vector<TBytes> results;
    for (const ERoad road : BothRoads) {
        const std::string archive = folder.File(std::string(NameOf(road)) + ".agg");
        TArchiveBuilder builder;
        builder.Add("door.wav", ReadBytes(source));
        builder.WriteTo(archive);
        const TQvaggResult run = RunQvagg(OnRoad(road, {"replace", "--convert", archive, flac}));
        ASSERT_EQ(run.Status, 0) << run.Err;
        results.push_back(ReadBytes(archive));
    }
    // Whole archives can be compared only as long as replace writes nothing into them that depends
    // on the clock.
    EXPECT_EQ(results[0], results[1]);

    // update --convert: the replaced entry and the converted new one, byte for byte (the new
    // entry's time stamp is the clock's, so the entries are compared, not the archives).
    const std::string ogg = folder.File("horn.ogg");
    MakeSoxSound(ogg, false, 48000, 1, 0, 0.5);
    std::vector<std::vector<TStoredEntry>> updated;
    for (const ERoad road : BothRoads) {
        const std::string archive = folder.File(std::string(NameOf(road)) + "-update.agg");
        TArchiveBuilder builder;
        builder.Add("door.wav", ReadBytes(source));
        builder.WriteTo(archive);
        const TQvaggResult run = RunQvagg(
            OnRoad(road, {"update", "--convert", "--format", "11025:4:1:ima", archive, flac, ogg}));
        ASSERT_EQ(run.Status, 0) << run.Err;
        updated.push_back(ReadStoredArchive(archive).Entries);
    }
    // These have to be ASSERTs, as the loop below indexes both lists without a further check.
    ASSERT_EQ(updated[0].size(), 2u);
    ASSERT_EQ(updated[1].size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_EQ(updated[0][i].Name, updated[1][i].Name);
        EXPECT_EQ(updated[0][i].Content, updated[1][i].Content) << updated[0][i].Name;
    }
    // Guards against an empty success: two roads that both left door.wav alone would agree in the
    // loop above as well.
    EXPECT_NE(updated[0][0].Content, ReadBytes(source));
}

TEST(ListPeak, LongAndJsonShowThePeakLevel) {
    TTempFolder folder;
    const std::string half = folder.File("half.wav");
    MakeSoxSound(half, false, 22050, 1, 16, 0.3);
    const std::string archive = folder.File("x.agg");
    TArchiveBuilder builder;
    builder.Add("half.wav", ReadBytes(half));
    builder.Add("raw.wav", PatternBytes(100, 2));
    builder.WriteTo(archive);
    TQvaggResult run = RunQvagg({"list", "--long", archive});
    ASSERT_EQ(run.Status, 0) << run.Err;
    // A peak at half of full scale is 20 * log10(0.5) = -6.02 dB, shown as -6.0. The spaces are
    // part of the check: nine characters and three spaces make a column of 12, as do the "-" and
    // eleven spaces of raw.wav.
    EXPECT_NE(run.Out.find("  -6.0 dBFS   -9.0 LUFS   half.wav\n"), std::string::npos) << run.Out;
    EXPECT_NE(run.Out.find("  -           -           raw.wav\n"), std::string::npos) << run.Out;
    run = RunQvagg({"list", "--json", archive});
    ASSERT_EQ(run.Status, 0) << run.Err;
    const auto entries = nlohmann::json::parse(run.Out);
    // The JSON number is rounded to one decimal too: an unrounded -6.02 would fail this
    // comparison.
    EXPECT_DOUBLE_EQ(entries[0]["peak_dbfs"].get<double>(), -6.0);
    // The key has to be present even without a level, because operator[] on a const json object
    // requires it.
    EXPECT_TRUE(entries[1]["peak_dbfs"].is_null());
}

} // namespace
} // namespace qvtest
