// Names equal but for case in a folder that does not tell them apart (exFAT, on Linux too):
// they would land on one file, so neither is written, and a repack through the work folder,
// where they would share one work file, is refused with the archive untouched.
#include "tests/support/CaseBlindFolder.h"
#include "tests/cli/QvaggRun.h"
#include "tests/support/ArchiveBuilder.h"

#include <gtest/gtest.h>

namespace qvtest {
namespace {

class CaseBlindFolder : public ::testing::Test {
protected:
    void SetUp() override {
        if (!Folder.Mounted()) {
            GTEST_SKIP() << Folder.Why();
        }
        Builder.Add("Beta.wav", PatternBytes(10, 1));
        Builder.Add("a.wav", PatternBytes(20, 2));
        Builder.Add("beta.wav", PatternBytes(30, 3));
        Before = Builder.WriteTo(Folder.File("x.agg")).Bytes;
    }

    TCaseBlindFolder Folder;
    TArchiveBuilder Builder;
    TBytes Before;
};

TEST_F(CaseBlindFolder, ExtractWritesNeitherOfTwoNamesOfOneFile) {
    const TQvaggResult run = RunQvagg({"extract", Folder.File("x.agg"), "--to", Folder.File("")});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, Message("Duplicate entry Beta.wav") + "\nCreating a.wav\nDone\n" +
                           Message("Duplicate entry beta.wav") + "\n");
    EXPECT_EQ(FolderListing(Folder.File("")), (std::vector<std::string>{"a.wav", "x.agg"}));
    EXPECT_EQ(ReadBytes(Folder.File("a.wav")), Builder.Entries[1].Content);
}

TEST_F(CaseBlindFolder, RepackThroughTheWorkFolderIsRefused) {
    const TQvaggResult run = RunQvagg({"repack", "--work-folder", Folder.File("x.agg")});
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(ReadBytes(Folder.File("x.agg")), Before);
    EXPECT_EQ(FolderListing(Folder.File("")), std::vector<std::string>{"x.agg"});
}

} // namespace
} // namespace qvtest
