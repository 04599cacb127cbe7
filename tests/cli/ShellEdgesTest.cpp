// qvagg at the edges a shell script meets: the archive before the command word, "-" as the
// archive, names in any case, a closed standard output, what a killed change left at undo, and
// the system's own reason in each failure under tight limits.
#include "tests/cli/CliFixtures.h"
#include "tests/cli/QvaggRun.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>

namespace qvtest {
namespace {

namespace fs = std::filesystem;
using TStrings = std::vector<std::string>;

struct TShellCase {
    const char* Label;
    // Run with $1 the worked example's archive (x.agg) and $2 the folder that holds it.
    const char* Script;
    int Status;
    std::string Out;
    // Lines of standard error; "@" in them stands for the archive's path.
    TStrings Err;
};

void PrintTo(const TShellCase& c, std::ostream* out) {
    *out << c.Label;
}

const std::string UsageEnd = "Try 'qvagg --help'.";

class QvaggShell : public ::testing::TestWithParam<TShellCase> {};

TEST_P(QvaggShell, DoesWhatTheScriptMeans) {
    TTempFolder folder;
    const std::string archive = folder.File("x.agg");
    WorkedExample().WriteTo(archive);
    const TShellCase& c = GetParam();
    TTempFolder temporary; // where the copy of standard input goes
    TQvaggLimits limits;
    limits.ShellScript = c.Script;
    limits.Environment = {"TMPDIR=" + temporary.Path().string()};
    const TQvaggResult run = RunQvagg({archive, folder.Path().string()}, limits);
    EXPECT_EQ(run.Status, c.Status) << run.Err;
    EXPECT_EQ(run.Out, c.Out);
    TStrings err;
    for (const std::string& line : c.Err) {
        const std::size_t at = line.find('@');
        err.push_back(at == std::string::npos ? line
                                              : line.substr(0, at) + archive + line.substr(at + 1));
    }
    EXPECT_EQ(Lines(run.Err), err);
    // Standard input's copy is gone.
    EXPECT_EQ(FolderListing(temporary.Path().string()), TStrings{});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QvaggShell,
    ::testing::Values(
        TShellCase{"ArchiveBeforeTheCommandWord",
                   "qvagg \"$1\" list",
                   2,
                   "",
                   {"qvagg: unknown command @", UsageEnd}},
        TShellCase{"CreateRefusesStandardOutput",
                   "cd \"$2\" && qvagg create - a.wav; s=$?; [ -e - ] && echo made; exit $s",
                   2,
                   "",
                   {"qvagg: create takes no - (standard input) for the archive", UsageEnd}},
        TShellCase{"RemoveRefusesStandardInput",
                   "qvagg remove - a.wav < \"$1\"",
                   2,
                   "",
                   {"qvagg: remove takes no - (standard input) for the archive", UsageEnd}},
        TShellCase{"ListFromARedirect", "qvagg list - < \"$1\"", 0, "a.wav\nbb.wav\n", {}},
        TShellCase{"ListFromAPipe", "cat \"$1\" | qvagg list - bb.wav", 0, "bb.wav\n", {}},
        TShellCase{"VerifyFromAPipe", "cat \"$1\" | qvagg -q verify -", 0, "", {}},
        TShellCase{"ExtractFromAPipeIntoTheCurrentFolder",
                   "mkdir \"$2/o\" && cd \"$2/o\" && cat \"$1\" | qvagg -q extract - bb.wav && ls",
                   0,
                   "bb.wav\n",
                   {}},
        TShellCase{"ExtractOneEntryFromAPipeToAPipe",
                   "cat \"$1\" | qvagg extract -O - a.wav | wc -c",
                   0,
                   "100\n",
                   {}},
        TShellCase{"EmptyStandardInputIsNoArchive",
                   "qvagg list - < /dev/null",
                   1,
                   "",
                   {"qvagg: Damaged agg file standard input"}},
        TShellCase{"ListAndArchiveBothFromStandardInput",
                   "qvagg list -T - - < \"$1\"",
                   2,
                   "",
                   {"qvagg: -T - and the archive - both read standard input", UsageEnd}},
        TShellCase{"IgnoreCaseWithoutGlobListsPlainNames",
                   "qvagg list --ignore-case \"$1\" A.WAV BB.wav",
                   0,
                   "a.wav\nbb.wav\n",
                   {}},
        TShellCase{"IgnoreCaseWithoutGlobRemoves",
                   "qvagg -q remove --ignore-case \"$1\" A.WAV && qvagg list \"$1\"",
                   0,
                   "bb.wav\n",
                   {}},
        TShellCase{"IgnoreCaseNameThatMatchesNothing",
                   "qvagg list --ignore-case \"$1\" 'A*.WAV'",
                   1,
                   "",
                   {"qvagg: Entry not found A*.WAV"}},
        TShellCase{"ListToAClosedStandardOutput",
                   "qvagg list \"$1\" >&-",
                   1,
                   "",
                   {"qvagg: Cannot write standard output: Bad file descriptor"}},
        TShellCase{"ExtractOneEntryToAClosedStandardOutput",
                   "qvagg extract -O \"$1\" a.wav >&-",
                   1,
                   "",
                   {"qvagg: Cannot write standard output: Bad file descriptor"}},
        TShellCase{"ExtractToAFileThatIsNoFolder",
                   "qvagg extract \"$1\" --to \"$1\" a.wav",
                   1,
                   "",
                   {"qvagg: Cannot open @: Not a directory"}},
        TShellCase{"UndoRemovesWhatAKilledChangeLeft",
                   "qvagg -q remove \"$1\" a.wav && : > \"$1.qvnew-1-2-3\" && "
                   "qvagg -q undo \"$1\" && ls \"$2\" && qvagg list \"$1\"",
                   0,
                   "x.agg\nx.agg.bak\na.wav\nbb.wav\n",
                   {}}),
    [](const auto& info) { return std::string(info.param.Label); });

// Every failure names its path and the reason of the call that failed, however many come.
// With 6 descriptors no file can be made at all (nor, by some runners, the folder opened). With 10
// the files are made and the syncs at the end contend for the few left, so how many fail depends on
// how the threads meet: any may.
TEST(QvaggReasons, EachFailureOfTooManyOpenFilesSaysSo) {
    TTempFolder folder;
    TArchiveBuilder builder;
    for (int i = 0; i < 60; ++i) {
        builder.Add("s" + std::to_string(i) + ".wav", PatternBytes(50, static_cast<unsigned>(i)));
    }
    const std::string archive = folder.File("s.agg");
    builder.WriteTo(archive);
    for (const int descriptors : {6, 10}) {
        SCOPED_TRACE("ulimit -n " + std::to_string(descriptors));
        const std::string into = folder.File("o" + std::to_string(descriptors));
        fs::create_directory(into);
        TQvaggLimits limits;
        limits.ShellScript =
            "ulimit -n " + std::to_string(descriptors) + " && qvagg -q extract \"$1\" --to \"$2\"";
        const TQvaggResult run = RunQvagg({archive, into}, limits);
        if (descriptors == 6) {
            EXPECT_EQ(run.Status, 1);
            ASSERT_FALSE(run.Err.empty());
        }
        EXPECT_EQ(run.Status, run.Err.empty() ? 0 : 1) << run.Err;
        for (const std::string& line : Lines(run.Err)) {
            // The folder and the archive too, where the descriptors the test's runner passes on
            // leave none for it.
            const auto names = [&](const std::string& text) {
                return line.rfind(Message(text), 0) == 0;
            };
            EXPECT_TRUE(names("Cannot write " + into + "/s") ||
                        names("Unable to create " + into + "/s") || names("Cannot open " + into) ||
                        names("Cannot open " + archive))
                << line;
            EXPECT_TRUE(line.ends_with(": Too many open files")) << line;
        }
    }
}

TEST(QvaggReasons, AFolderThatTakesNoFileIsNamedWithTheReason) {
    TTempFolder folder;
    const std::string archive = folder.File("x.agg");
    WorkedExample().WriteTo(archive);
    const std::string shut = folder.File("shut");
    fs::create_directory(shut);
    GiveToOtherUser(folder.Path().string());
    fs::permissions(shut, fs::perms::owner_read | fs::perms::owner_exec);
    TQvaggLimits other;
    other.AsOtherUser = true;
    const TQvaggResult run = RunQvagg({"extract", archive, "--to", shut, "a.wav"}, other);
    EXPECT_EQ(run.Status, 1);
    EXPECT_EQ(run.Err, Message("Unable to create " + shut + "/a.wav", "Permission denied") + "\n");
}

} // namespace
} // namespace qvtest
