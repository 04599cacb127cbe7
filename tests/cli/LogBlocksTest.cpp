// qvagg writes its log to standard error in blocks: the lines and messages of a run keep their
// order, every message goes out at once after the lines before it, whatever was gathered goes
// out at the end, and a kill loses no more than the last block of lines.
#include "tests/cli/CliFixtures.h"
#include "tests/cli/QvaggRun.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// The most that qvagg gathers before it writes.
constexpr std::size_t BlockSize = 64 * 1024;

// A stop that finds qvagg's buffer as qvagg left it, and kills it there.
TQvaggResult KilledAt(const std::vector<std::string>& args, const TStopPoint& at) {
    bool reached = false;
    TQvaggLimits limits;
    limits.Environment.push_back("QV_PAUSE_UNFLUSHED=1");
    TQvaggResult killed = RunQvaggStopped(
        args, at, [](const std::string&) { return true; }, reached, limits);
    EXPECT_TRUE(reached);
    return killed;
}

class LogBlocks : public ::testing::Test {
protected:
    // The worked example and, beside it, 0.wav and z.wav, new, and a.wav, which the archive
    // holds already: added in name order, the message comes between the lines of the others.
    void SetUp() override {
        WorkedExample().WriteTo(Archive);
        fs::create_directories(Folder.File("w"));
        for (const char* name : {"0.wav", "a.wav", "z.wav"}) {
            WriteBytes(Folder.File(std::string("w/") + name), PatternBytes(3000, 5));
        }
    }

    std::vector<std::string> AddArgs() const {
        return {
            "--work-folder",       "add", Archive, Folder.File("w/0.wav"), Folder.File("w/a.wav"),
            Folder.File("w/z.wav")};
    }

    TTempFolder Folder;
    const std::string Archive = Folder.File("x.agg");
};

TEST_F(LogBlocks, LinesAndMessagesKeepTheirOrderToTheEnd) {
    const TQvaggResult run = RunQvagg(AddArgs());
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(Lines(run.Err), (std::vector<std::string>{
                                  "Not a WAV file 0.wav",
                                  "Not a WAV file z.wav",
                                  "qvagg: a.wav is already in agg file",
                                  "Creating a.wav",
                                  "Done",
                                  "Creating bb.wav",
                                  "Done",
                                  "Adding 0.wav",
                                  "Done",
                                  "Adding z.wav",
                                  "Done",
                                  "Writing agg headers",
                                  "Done",
                                  "Packing 0.wav",
                                  "Done",
                                  "Packing a.wav",
                                  "Done",
                                  "Packing bb.wav",
                                  "Done",
                                  "Packing z.wav",
                                  "Done",
                              }));
}

TEST_F(LogBlocks, AMessageGoesOutAtOnceAfterTheLinesBeforeIt) {
    const TQvaggResult whole = RunQvagg(AddArgs());
    WorkedExample().WriteTo(Archive);
    fs::remove(Archive + ".bak");
    // Killed right after the next line was logged: that line may wait, but not the message.
    const TQvaggResult killed = KilledAt(AddArgs(), TStopPoint{"Adding z.wav", {}, {}});
    const std::string upToMessage =
        whole.Err.substr(0, whole.Err.find("a.wav is already in agg file\n") +
                                std::string("a.wav is already in agg file\n").size());
    EXPECT_EQ(killed.Err.substr(0, upToMessage.size()), upToMessage);
    EXPECT_EQ(whole.Err.substr(0, killed.Err.size()), killed.Err);
}

TEST(LogBlocksOfAKill, LoseAtMostTheLastBlockOfWholeLines) {
    // Enough entries for a log of several blocks.
    TTempFolder folder;
    const std::string archive = folder.File("x.agg");
    TArchiveBuilder builder;
    for (int i = 0; i < 10000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "s%05d.wav", i);
        builder.Add(name, PatternBytes(16, static_cast<unsigned>(i)));
    }
    builder.WriteTo(archive);
    const TQvaggResult whole = RunQvagg({"repack", "--no-backup", archive});
    ASSERT_EQ(whole.Status, 0) << whole.Err;
    ASSERT_GT(whole.Err.size(), 3 * BlockSize);
    // Stopped as the new archive is synced, after its last line was logged, and killed.
    const TQvaggResult killed =
        KilledAt({"repack", "--no-backup", archive}, TStopPoint{{}, "x.agg.qvnew-", {}});
    ASSERT_LE(killed.Err.size(), whole.Err.size());
    EXPECT_EQ(whole.Err.substr(0, killed.Err.size()), killed.Err);
    ASSERT_FALSE(killed.Err.empty());
    EXPECT_EQ(killed.Err.back(), '\n');
    EXPECT_LE(whole.Err.size() - killed.Err.size(), BlockSize);
}

} // namespace
} // namespace qvtest
