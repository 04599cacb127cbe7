// SIGINT and SIGTERM sent to qvagg right after each line that it logs, over the whole run of
// every command that writes: the command stops with "Cancelled", the archive is byte for byte
// the old one and nothing of what the command made is left (no work folder, no temporary
// archive, no backup; for extract no file at all, since it puts them in place only at its end),
// and qvagg ends by the signal.
#include "tests/cli/CliFixtures.h"
#include "tests/cli/QvaggRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <map>
#include <ostream>

namespace qvtest {
namespace {

namespace fs = std::filesystem;
using TStrings = std::vector<std::string>;

struct TCancelCase {
    const char* Label;
    TStrings Args; // after the command: "@x" is the WAV file x, "%" the extraction folder
};

void PrintTo(const TCancelCase& c, std::ostream* out) {
    *out << c.Label;
}

class CancelAtEveryLine : public ::testing::TestWithParam<TCancelCase> {
protected:
    TStrings ArgsIn(const TTempFolder& folder) const {
        const TStrings& given = GetParam().Args;
        TStrings args{given[0], folder.File("x.agg")};
        for (std::size_t i = 1; i < given.size(); ++i) {
            if (given[i][0] == '@') {
                args.push_back(folder.File("w/" + given[i].substr(1)));
            } else if (given[i] == "%") {
                args.push_back(folder.File("out"));
            } else if (given[i] == "&") {
                args.push_back(folder.File("mod"));
            } else {
                args.push_back(given[i]);
            }
        }
        return args;
    }

    void Prepare(const TTempFolder& folder) const {
        TArchiveBuilder builder = WorkedExample();
        builder.Add("c.wav", PatternBytes(12000, 3));
        builder.WriteTo(folder.File("x.agg"));
        fs::create_directories(folder.File("w"));
        fs::create_directories(folder.File("out"));
        WriteBytes(folder.File("w/a.wav"), PatternBytes(15000, 7));
        WriteBytes(folder.File("w/d.wav"), PatternBytes(9500, 8));
        const std::string label = GetParam().Label;
        if (label == "ApplyMod" || label == "RemoveMod") {
            // The mod of a.wav replaced and d.wav added; taken off, it is on the archive first.
            const std::string modded = folder.File("y.agg");
            fs::copy_file(folder.File("x.agg"), modded);
            ASSERT_EQ(RunQvagg({"-q", "--no-backup", "update", modded, folder.File("w/a.wav"),
                                folder.File("w/d.wav")})
                          .Status,
                      0);
            ASSERT_EQ(RunQvagg({"-q", "diff", "--export", folder.File("mod"), "--with-base",
                                folder.File("x.agg"), modded})
                          .Status,
                      0);
            fs::remove(modded);
            if (label == "RemoveMod") {
                ASSERT_EQ(RunQvagg({"-q", "--no-backup", "apply", folder.File("x.agg"),
                                    folder.File("mod")})
                              .Status,
                          0);
            }
        }
    }
};

TEST_P(CancelAtEveryLine, LeavesTheOldArchiveAndNothingElse) {
    // The lines of a whole run, each to be the moment of one cancel.
    TStrings lines;
    {
        TTempFolder folder;
        Prepare(folder);
        const TQvaggResult run = RunQvagg(ArgsIn(folder));
        ASSERT_EQ(run.Status, 0) << run.Err;
        lines = Lines(run.Err);
        ASSERT_FALSE(lines.empty());
    }
    std::map<std::string, int> seen;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const int occurrence = ++seen[lines[k]];
        const int signal = k % 2 == 0 ? SIGINT : SIGTERM;
        SCOPED_TRACE("after line " + std::to_string(k) + " '" + lines[k] + "' (" +
                     std::to_string(occurrence) + "), signal " + std::to_string(signal));
        TTempFolder folder;
        Prepare(folder);
        const TBytes before = ReadBytes(folder.File("x.agg"));
        const TStrings beside = FolderListing(folder.Path().string());

        const TQvaggResult run = RunQvaggSignalledAt(ArgsIn(folder), lines[k], occurrence, signal);
        // It ends by the signal, after its clean-up, so that a shell loop around it stops too.
        EXPECT_EQ(run.Signal, signal) << run.Err;
        // It stops at the next point that polls: inside a copy, or before the next step (so a
        // step too small for a copy block, or the headers, may still end with its "Done").
        TStrings expected = Lines(run.Err);
        ASSERT_FALSE(expected.empty());
        EXPECT_EQ(expected.back(), "Cancelled");
        expected.pop_back();
        EXPECT_GE(expected.size(), k + 1);
        EXPECT_LE(expected.size(), k + 3);
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), lines.begin()))
            << "the lines before \"Cancelled\" are those of a whole run";
        EXPECT_EQ(ReadBytes(folder.File("x.agg")), before);
        EXPECT_EQ(FolderListing(folder.Path().string()), beside);
        // An extraction puts its files in place only at its end: none is there.
        EXPECT_EQ(FolderListing(folder.File("out")), TStrings{});
    }
}

INSTANTIATE_TEST_SUITE_P(
    Commands, CancelAtEveryLine,
    ::testing::Values(TCancelCase{"Replace", {"replace", "@a.wav"}},
                      TCancelCase{"Add", {"add", "@d.wav"}},
                      TCancelCase{"Remove", {"remove", "bb.wav"}},
                      TCancelCase{"Rename", {"rename", "c.wav", "cc.wav"}},
                      TCancelCase{"Create", {"create", "--force", "@a.wav", "@d.wav"}},
                      TCancelCase{"Repack", {"repack"}}, TCancelCase{"ApplyMod", {"apply", "&"}},
                      TCancelCase{"RemoveMod", {"apply", "--reverse", "&"}},
                      TCancelCase{"ApplyFolder", {"apply", "@"}},
                      TCancelCase{"Extract", {"extract", "--to", "%"}}),
    [](const auto& info) { return std::string(info.param.Label); });

} // namespace
} // namespace qvtest
