// qvagg list --long and --json on an archive of real sound files of every fixture format.
#include "tests/cli/QvaggRun.h"
#include "tests/support/ArchiveBuilder.h"
#include "tests/support/WavFixtures.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>

namespace qvtest {
namespace {

using nlohmann::json;

// Time stamps in UTC, so that the local time of the test machine does not matter.
const TQvaggLimits InUtc = [] {
    TQvaggLimits limits;
    limits.Environment = {"TZ=UTC"};
    return limits;
}();
constexpr std::int32_t FirstStamp = 1700000000; // 2023-11-14 22:13:20 UTC

// Every fixture kind, one entry each; then an entry without a time stamp whose name is not
// UTF-8, and one that is damaged (its data lies beyond the file).
struct TDetailArchive {
    TTempFolder Folder;
    TArchiveBuilder Builder;
    std::string Path = Folder.File("x.agg");
    std::string BadName = std::string("caf\xE9 \xFF.wav");

    explicit TDetailArchive(bool withDamaged = false) {
        std::int32_t stamp = FirstStamp;
        for (const TWavKind& kind : WavKinds()) {
            Builder.Add(kind.Label + ".wav", MakeSound(kind)).TimeStamp = stamp++;
        }
        Builder.Add(BadName, MakeSound(WavKind("pcm8-mono-22050")));
        if (withDamaged) {
            Builder.Add("far.wav", PatternBytes(100)).DataOffset = 1 << 30;
        }
        Builder.WriteTo(Path);
    }
};

TEST(QvaggListLong, OneLineOfSizeTimeFormatAndNamePerEntryInDirectoryOrder) {
    TDetailArchive archive;
    const TQvaggResult run = RunQvagg({"list", "--long", archive.Path}, InUtc);
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(run.Err, "");
    const std::vector<std::string> lines = Lines(run.Out);
    ASSERT_EQ(lines.size(), archive.Builder.Entries.size());
    for (std::size_t i = 0; i < WavKinds().size(); ++i) {
        const TWavKind& kind = WavKinds()[i];
        std::istringstream fields(lines[i]);
        std::size_t size = 0;
        std::string date, time;
        fields >> size >> date >> time;
        EXPECT_EQ(size, archive.Builder.Entries[i].Content.size()) << lines[i];
        EXPECT_EQ(time, "22:13:" + std::to_string(20 + i)) << lines[i];
        EXPECT_EQ(date, "2023-11-14");
        // The format, then the name last, so that names with spaces stay whole.
        const std::size_t format = lines[i].find(kind.Describe);
        ASSERT_NE(format, std::string::npos) << lines[i];
        EXPECT_EQ(lines[i].substr(lines[i].size() - kind.Label.size() - 4), kind.Label + ".wav");
    }
    const std::string& last = lines.back();
    EXPECT_NE(last.find("  -  "), std::string::npos) << "no time stamp shows as -: " << last;
    EXPECT_EQ(last.substr(last.size() - archive.BadName.size()), archive.BadName);
}

TEST(QvaggListJson, EveryDetailOfEveryEntry) {
    TDetailArchive archive(true);
    const TQvaggResult run = RunQvagg({"list", "--json", archive.Path}, InUtc);
    // The damaged entry is reported, and still listed.
    EXPECT_EQ(run.Status, 1);
    const json all = json::parse(run.Out);
    ASSERT_TRUE(all.is_array());
    ASSERT_EQ(all.size(), archive.Builder.Entries.size());
    const TBuiltArchive built = archive.Builder.Build();
    for (std::size_t i = 0; i < WavKinds().size(); ++i) {
        const TWavKind& kind = WavKinds()[i];
        const json& e = all[i];
        SCOPED_TRACE(kind.Label);
        EXPECT_EQ(e.at("name"), kind.Label + ".wav");
        EXPECT_FALSE(e.contains("name_bytes"));
        EXPECT_EQ(e.at("size"), archive.Builder.Entries[i].Content.size());
        EXPECT_EQ(e.at("time_stamp"), FirstStamp + static_cast<int>(i));
        EXPECT_EQ(e.at("offset"), built.DataOffsets[i]);
        EXPECT_EQ(e.at("wav"), kind.IsWav);
        EXPECT_EQ(e.at("format"), kind.Describe);
        EXPECT_TRUE(e.at("problem").is_null());
        // What an entry that is no WAV file has not is null.
        const char* details[] = {"format_tag",  "bits_per_sample", "channels",
                                 "sample_rate", "seconds",         "extensible"};
        if (!kind.IsWav) {
            for (const char* detail : details) {
                EXPECT_TRUE(e.at(detail).is_null()) << detail;
            }
            continue;
        }
        EXPECT_EQ(e.at("format_tag"), kind.FormatTag);
        EXPECT_EQ(e.at("bits_per_sample"), kind.BitsPerSample);
        EXPECT_EQ(e.at("channels"), kind.Channels);
        EXPECT_EQ(e.at("sample_rate"), kind.SampleRate);
        EXPECT_NEAR(e.at("seconds").get<double>(), kind.Seconds, 0.06);
        EXPECT_EQ(e.at("extensible"), kind.Label.rfind("extensible", 0) == 0);
    }
    // ISO 8601 with the offset of the local time.
    EXPECT_EQ(all[0].at("time"), "2023-11-14T22:13:20+00:00");
    TQvaggLimits inBerlin;
    inBerlin.Environment = {"TZ=Europe/Berlin"};
    const json berlin = json::parse(RunQvagg({"list", "--json", archive.Path}, inBerlin).Out);
    EXPECT_EQ(berlin[0].at("time"), "2023-11-14T23:13:20+01:00");

    // Not UTF-8: the name with U+FFFD for each bad byte, and its exact bytes.
    const json& bad = all[WavKinds().size()];
    EXPECT_EQ(bad.at("name"), "caf\xEF\xBF\xBD \xEF\xBF\xBD.wav");
    std::string bytes;
    for (int b : bad.at("name_bytes")) {
        bytes.push_back(static_cast<char>(b));
    }
    EXPECT_EQ(bytes, archive.BadName);
    EXPECT_TRUE(bad.at("time").is_null());
    EXPECT_EQ(bad.at("time_stamp"), 0);

    const json& far = all.back();
    EXPECT_EQ(far.at("problem"), "damaged");
    EXPECT_EQ(far.at("wav"), false);
}

// Every object gives version 1's keys in their order (a later version only adds keys), also an
// entry with name_bytes and one that is no WAV file.
TEST(QvaggListJson, KeysComeInTheirOrder) {
    TDetailArchive archive(true);
    const std::vector<std::string> order = {
        "name",    "name_bytes", "size",       "time_stamp", "time",        "offset",
        "wav",     "format_tag", "extensible", "channels",   "sample_rate", "bits_per_sample",
        "seconds", "format",     "peak_dbfs",  "problem"};
    const TQvaggResult run = RunQvagg({"list", "--json", archive.Path}, InUtc);
    for (const nlohmann::ordered_json& entry : nlohmann::ordered_json::parse(run.Out)) {
        std::vector<std::string> keys;
        for (auto it = entry.begin(); it != entry.end(); ++it) {
            if (std::find(order.begin(), order.end(), it.key()) != order.end()) {
                keys.push_back(it.key());
            }
        }
        std::vector<std::string> expected;
        std::copy_if(order.begin(), order.end(), std::back_inserter(expected),
                     [&](const std::string& key) { return entry.contains(key); });
        EXPECT_EQ(keys, expected) << entry.dump();
    }
}

// Each byte that is no part of a well-formed UTF-8 sequence is one U+FFFD: a cut sequence of
// two bytes is two, an overlong form and a surrogate are one per byte.
TEST(QvaggListJson, OneReplacementCharacterForEachBadByte) {
    struct TCase {
        std::string Name;
        std::string Shown;
    };
    const std::string R = "\xEF\xBF\xBD";
    const TCase cases[] = {
        {"a\xE2\x82.wav", "a" + R + R + ".wav"},         // the euro sign cut after two bytes
        {"b\xC0\xAF.wav", "b" + R + R + ".wav"},         // an overlong '/'
        {"c\xED\xA0\x80.wav", "c" + R + R + R + ".wav"}, // a surrogate
        {"d\xF0\x9F\x98.wav", "d" + R + R + R + ".wav"}, // a cut four-byte sequence
        {"e\xE2\x82\xAC\x80.wav", "e\xE2\x82\xAC" + R + ".wav"},
    };
    TTempFolder folder;
    TArchiveBuilder builder;
    for (const TCase& c : cases) {
        builder.Add(c.Name, PatternBytes(10));
    }
    builder.WriteTo(folder.File("x.agg"));
    const TQvaggResult run = RunQvagg({"list", "--json", folder.File("x.agg")});
    const json all = json::parse(run.Out);
    ASSERT_EQ(all.size(), std::size(cases)) << run.Out;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(all[i].at("name"), cases[i].Shown) << i;
        EXPECT_EQ(all[i].at("name_bytes").size(), cases[i].Name.size()) << i;
    }
}

TEST(QvaggListJson, ArchiveWithoutEntriesIsAnEmptyArray) {
    TTempFolder folder;
    TArchiveBuilder().WriteTo(folder.File("x.agg"));
    const TQvaggResult run = RunQvagg({"list", "--json", folder.File("x.agg")});
    EXPECT_EQ(run.Status, 0) << run.Err;
    EXPECT_EQ(json::parse(run.Out), json::array());
}

TEST(QvaggListDetails, LongAndJsonTogetherAreAUsageError) {
    TDetailArchive archive;
    const TQvaggResult run = RunQvagg({"list", "--long", "--json", archive.Path});
    EXPECT_EQ(run.Status, 2);
    EXPECT_EQ(run.Out, "");
}

} // namespace
} // namespace qvtest
