// Faults while qvagg repacks: whatever fails, the archive is byte-identical afterwards and
// nothing of the repack is left beside it. Full disks and read-only files and folders, for
// repack as for replace and add, are in tests/system/FaultTest.cpp.
#include "tests/cli/CliFixtures.h"
#include "tests/cli/QvaggRun.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace qvtest {
namespace {

namespace fs = std::filesystem;

using TStrings = std::vector<std::string>;

TEST(RepackFault, WorkFolderThatIsAFileStopsBeforeAnythingIsWritten) {
    TTempFolder folder;
    const TBytes before = WorkedExample().WriteTo(folder.File("x.agg")).Bytes;
    WriteBytes(folder.File("QVtmp"), {'k', 'e', 'e', 'p'});

    const TQvaggResult run = RunQvagg({"--work-folder", "repack", folder.File("x.agg")});
    EXPECT_EQ(run.Status, 1);
    EXPECT_TRUE(HasMessage(run.Err, "Cannot create " + folder.File("QVtmp"))) << run.Err;
    EXPECT_EQ(ReadBytes(folder.File("x.agg")), before);
    EXPECT_EQ(ReadBytes(folder.File("QVtmp")), (TBytes{'k', 'e', 'e', 'p'}));
    EXPECT_EQ(FolderListing(folder.Path().string()), (TStrings{"QVtmp", "x.agg"}));
}

TEST(RepackFault, WorkFileThatCannotBeWrittenStopsBeforeTheRebuild) {
    TTempFolder folder;
    const TBytes before = WorkedExample().WriteTo(folder.File("x.agg")).Bytes;
    // A folder where bb.wav's work file should go.
    fs::create_directories(folder.Path() / "QVtmp" / "bb.wav");

    const TQvaggResult run = RunQvagg({"--work-folder", "repack", folder.File("x.agg")});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Signal, 0);
    EXPECT_FALSE(HasLine(run.Err, "Writing agg headers")) << run.Err;
    EXPECT_EQ(ReadBytes(folder.File("x.agg")), before);
    // a.wav's work file is gone again; the folder that was there stays.
    EXPECT_EQ(FolderListing(folder.File("QVtmp")), TStrings{"bb.wav"});
}

} // namespace
} // namespace qvtest
