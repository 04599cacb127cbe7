// Faults while qvagg repacks: whatever fails, the archive is byte-identical afterwards and
// nothing of the repack is left beside it.
#include "tests/cli/CliFixtures.h"
#include "tests/cli/QvaggRun.h"

#include <gtest/gtest.h>

#include <ostream>

#include <algorithm>
#include <filesystem>
#include <unistd.h>

namespace qvtest {
namespace {

namespace fs = std::filesystem;

using TStrings = std::vector<std::string>;

TEST(RepackFault, WorkFolderThatIsAFileStopsBeforeAnythingIsWritten) {
    TTempFolder folder;
    const TBytes before = WorkedExample().WriteTo(folder.File("x.agg")).Bytes;
    WriteBytes(folder.File("QVtmp"), {'k', 'e', 'e', 'p'});

    const TQvaggResult run = RunQvagg({"repack", folder.File("x.agg")});
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(HasLine(run.Err, "Cannot create " + folder.File("QVtmp"))) << run.Err;
    EXPECT_EQ(ReadBytes(folder.File("x.agg")), before);
    EXPECT_EQ(ReadBytes(folder.File("QVtmp")), (TBytes{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(FolderListing(folder.Path().string()), (TStrings{"QVtmp", "x.agg"}));
}

TEST(RepackFault, ReadOnlyFolder) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root ignores folder permissions; the work folder that is a file shows "
                        "the same stop";
    }
    TTempFolder folder;
    const TBytes before = WorkedExample().WriteTo(folder.File("x.agg")).Bytes;
    fs::permissions(folder.Path(), fs::perms::owner_read | fs::perms::owner_exec);

    const TQvaggResult run = RunQvagg({"repack", folder.File("x.agg")});
    fs::permissions(folder.Path(), fs::perms::owner_all);
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(HasLine(run.Err, "Cannot create " + folder.File("QVtmp"))) << run.Err;
    EXPECT_EQ(ReadBytes(folder.File("x.agg")), before);
    EXPECT_EQ(FolderListing(folder.Path().string()), TStrings{"x.agg"});
}

TEST(RepackFault, WorkFileThatCannotBeWrittenStopsBeforeTheRebuild) {
    TTempFolder folder;
    const TBytes before = WorkedExample().WriteTo(folder.File("x.agg")).Bytes;
    // A folder where bb.wav's work file should go.
    fs::create_directories(folder.Path() / "QVtmp" / "bb.wav");

    const TQvaggResult run = RunQvagg({"repack", folder.File("x.agg")});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Signal, 0);
    EXPECT_FALSE(HasLine(run.Err, "Writing agg headers")) << run.Err;
    EXPECT_EQ(ReadBytes(folder.File("x.agg")), before);
    // a.wav's work file is gone again; the folder that was there stays.
    EXPECT_EQ(FolderListing(folder.File("QVtmp")), TStrings{"bb.wav"});
}

struct TDiskFullCase {
    std::string Label;
    std::uint64_t FileSizeLimit;
    bool ReachesRebuild;
};

// Test names show the label, not the bytes of the case.
void PrintTo(const TDiskFullCase& c, std::ostream* out) {
    *out << c.Label;
}

class RepackDiskFull : public ::testing::TestWithParam<TDiskFullCase> {};

TEST_P(RepackDiskFull, LeavesTheArchiveAndNoTemporaryFile) {
    const TDiskFullCase& c = GetParam();
    TTempFolder folder;
    // 20241 bytes, whose largest work file has 20000.
    const TBytes before = WorkedExample().WriteTo(folder.File("x.agg")).Bytes;

    TQvaggLimits limits;
    limits.FileSize = c.FileSizeLimit;
    const TQvaggResult run = RunQvagg({"repack", folder.File("x.agg")}, limits);
    EXPECT_EQ(run.Signal, 0);
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(HasLine(run.Err, "Writing agg headers"), c.ReachesRebuild) << run.Err;
    EXPECT_EQ(ReadBytes(folder.File("x.agg")), before);
    EXPECT_EQ(FolderListing(folder.Path().string()), TStrings{"x.agg"});
}

INSTANTIATE_TEST_SUITE_P(Cases, RepackDiskFull,
                         ::testing::Values(TDiskFullCase{"DuringExtraction", 10000, false},
                                           TDiskFullCase{"DuringRebuild", 20100, true},
                                           TDiskFullCase{"AtTheLastBytes", 20240, true}),
                         [](const auto& info) { return info.param.Label; });

} // namespace
} // namespace qvtest
