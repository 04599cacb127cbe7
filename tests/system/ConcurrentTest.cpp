// Two real qvagg runs started at once on one archive, many rounds: the archive ends as after
// the two commands one after the other, in either order, or as after one of them when the
// other was refused with nothing changed.
#include "tests/cli/QvaggRun.h"
#include "tests/system/SystemKit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <random>

namespace qvtest {
namespace {

namespace fs = std::filesystem;

using TContents = std::map<std::string, TBytes>;

// One command of a round and what it does to the archive's entries.
struct TStep {
    std::vector<std::string> Args;
    std::string Name; // the entry it replaces or adds
    TBytes Content;
    bool Adds = false;
};

TContents Apply(TContents entries, const TStep& step) {
    if (!step.Adds || entries.count(step.Name) == 0) {
        entries[step.Name] = step.Content;
    }
    return entries;
}

TContents ContentsOf(const std::string& archive) {
    TContents contents;
    for (const TEntryView& entry : ReadArchive(archive).Entries) {
        contents[entry.Name] = entry.Content;
    }
    return contents;
}

TEST(Concurrent, TwoRunsGiveOneOrderOrOneIsRefused) {
    const TSeedTrace trace;
    std::mt19937 random(TestSeed());
    TTempFolder temp;
    const std::string folder = temp.File("agg");
    const std::string archive = folder + "/x.agg";
    fs::create_directory(folder);
    constexpr int Rounds = 40;
    int refused = 0;
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TArchiveBuilder builder;
        for (int i = 0; i < 40; ++i) {
            builder.Add("e" + std::to_string(i) + ".wav",
                        PatternBytes(500 + random() % 20000, static_cast<unsigned>(random())));
        }
        builder.WriteTo(archive);
        const TContents before = ContentsOf(archive);
        // Both replace one entry, or one replaces it and the other adds a new one.
        TStep steps[2];
        for (int k = 0; k < 2; ++k) {
            TStep& step = steps[k];
            step.Adds = k == 1 && random() % 2 == 0;
            step.Name = step.Adds ? "new.wav" : "e7.wav";
            step.Content = PatternBytes(100 + random() % 30000, static_cast<unsigned>(random()));
            const std::string wavFolder = temp.File("wav" + std::to_string(k));
            fs::create_directories(wavFolder);
            WriteBytes(wavFolder + "/" + step.Name, step.Content);
            step.Args = {step.Adds ? "add" : "replace", archive, wavFolder + "/" + step.Name};
        }
        TQvaggProcess first(steps[0].Args);
        TQvaggProcess second(steps[1].Args);
        const TQvaggResult results[2] = {first.Finish(), second.Finish()};
        const TContents after = ContentsOf(archive);
        bool done[2];
        for (int k = 0; k < 2; ++k) {
            done[k] = results[k].Status == 0;
            if (!done[k]) {
                EXPECT_TRUE(HasMessage(results[k].Err, "Archive in use " + archive))
                    << results[k].Err;
                ++refused;
            }
        }
        ASSERT_TRUE(done[0] || done[1]) << results[0].Err << results[1].Err;
        if (done[0] && done[1]) {
            EXPECT_TRUE(after == Apply(Apply(before, steps[0]), steps[1]) ||
                        after == Apply(Apply(before, steps[1]), steps[0]));
        } else {
            EXPECT_EQ(after, Apply(before, steps[done[0] ? 0 : 1]));
        }
        EXPECT_EQ(RunQvagg({"verify", archive}).Status, 0);
        EXPECT_EQ(LeftOvers(folder, {"x.agg", "x.agg.bak"}), std::vector<std::string>{});
    }
    std::cout << Rounds << " rounds of two runs at once, " << refused << " refused" << std::endl;
}

} // namespace
} // namespace qvtest
