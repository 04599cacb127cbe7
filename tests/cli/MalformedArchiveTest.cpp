// Malformed archives: each is reported with its message by list, verify and repack, which
// exit with 1, never crash and leave the file as it was.
#include "tests/cli/CliFixtures.h"
#include "tests/cli/QvaggRun.h"
#include "tests/support/MalformedArchives.h"

#include <gtest/gtest.h>

namespace qvtest {
namespace {

class MalformedArchive : public ::testing::TestWithParam<TMalformedArchive> {};

TEST_P(MalformedArchive, IsReportedAndLeftAsItWas) {
    const TMalformedArchive& c = GetParam();
    TTempFolder folder;
    const std::string archive = folder.File("x.agg");
    const TBytes before = c.Make();
    WriteBytes(archive, before);
    const bool damagedDirectory = c.EntryMessage.empty();
    const std::string message = damagedDirectory ? "Damaged agg file " + archive : c.EntryMessage;

    const TQvaggResult list = RunQvagg({"list", archive});
    EXPECT_EQ(list.Signal, 0);
    EXPECT_EQ(list.Status, 1);
    EXPECT_EQ(list.Err, Message(message) + "\n");
    // A damaged directory loads nothing; a damaged entry still shows every name.
    EXPECT_EQ(Lines(list.Out).size(), damagedDirectory ? 0u : 2u) << list.Out;

    for (const char* command : {"verify", "repack"}) {
        const TQvaggResult run = RunQvagg({command, archive});
        EXPECT_EQ(run.Signal, 0) << command;
        EXPECT_EQ(run.Status, 1) << command;
        EXPECT_TRUE(HasLine(run.Err, Message(message))) << command << ": " << run.Err;
    }
    EXPECT_EQ(ReadBytes(archive), before);
    // Nothing was made beside it: no work folder, no temporary file.
    EXPECT_EQ(FolderListing(folder.Path().string()), std::vector<std::string>{"x.agg"});
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedArchive, ::testing::ValuesIn(MalformedArchives()),
                         [](const auto& test) { return test.param.Name; });

} // namespace
} // namespace qvtest
