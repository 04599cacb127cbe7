// A kill of extract at an exact moment: every file written under its temporary name, none of
// them in place yet. The next extract into that folder, of any of the archive's entries, removes
// every temporary file the killed one left there, and nothing else: not a user's file whose
// name looks alike, not the temporary file of a name that is no entry of the archive.
#include "tests/cli/QvaggRun.h"
#include "tests/system/SystemKit.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <set>

namespace qvtest {
namespace {

namespace fs = std::filesystem;

std::set<std::string> NamesIn(const fs::path& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

TEST(ExtractKill, TheNextExtractRemovesWhatTheKilledOneLeft) {
    TTempFolder temp;
    const std::string archive = temp.File("sounds.agg");
    TArchiveBuilder builder;
    for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
        builder.Add(name, PatternBytes(5000, static_cast<unsigned>(name[0])));
    }
    builder.WriteTo(archive);
    const fs::path out = temp.Path() / "out";
    fs::create_directory(out);
    const std::set<std::string> users = {"notes.txt.qvnew-1-2-3", "b.wav.qvnew-draft", "b.wav"};
    for (const std::string& name : users) {
        WriteBytes((out / name).string(), PatternBytes(10, 9));
    }

    bool reached = false;
    const TQvaggResult killed = RunQvaggStopped(
        {"extract", archive, "--to", out.string()}, {{}, "c.wav.qvnew-", {}},
        [](const std::string&) { return true; }, reached);
    ASSERT_TRUE(reached);
    ASSERT_EQ(killed.Signal, SIGKILL);
    std::set<std::string> left = NamesIn(out);
    for (const std::string& name : users) {
        left.erase(name);
    }
    ASSERT_EQ(left.size(), 3U) << "a temporary file of each entry";

    const TQvaggResult next = RunQvagg({"extract", archive, "--to", out.string(), "a.wav"});
    EXPECT_EQ(next.Status, 0) << next.Err;
    std::set<std::string> expected = users;
    expected.insert("a.wav");
    EXPECT_EQ(NamesIn(out), expected);
    EXPECT_EQ(ReadBytes((out / "b.wav").string()), PatternBytes(10, 9));
}

} // namespace
} // namespace qvtest
