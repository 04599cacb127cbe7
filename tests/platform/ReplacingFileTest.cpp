// TReplacingFile on every kind of target: what Begin refuses (a file that may not be written,
// one with other names), what a link turns into, and that a commit that stops or fails leaves
// the target as it was and no temporary file behind.
#include "platform/ReplacingFile.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <ostream>

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// The two lengths differ, 300 and 500 bytes, so old content cannot pass for new.
const TBytes Old = PatternBytes(300, 1);
const TBytes New = PatternBytes(500, 2);

// One kind of target and what Begin makes of it. The same table serves the test that commits and
// the one that stops or drops the replacement.
struct TTargetCase {
    const char* Label;
    // Makes what stands at target (in folder); returns the path whose content the
    // replacement changes (the target itself, or the file a followed link names).
    std::function<std::string(const TTempFolder& folder, const std::string& target)> Make;
    // Handed to Begin: false replaces the link itself, true the file it leads to. It is true only
    // in cases where target is a link, which the last check of the main test relies on.
    bool FollowLinks;
    bool Begins; // false: Begin refuses, and nothing changes
};

void PrintTo(const TTargetCase& c, std::ostream* out) {
    *out << c.Label;
}

// Both a case of its own and the first step of others.
std::string PlainFile(const TTempFolder&, const std::string& target) {
    WriteBytes(target, Old);
    return target;
}

// LinkReplacedItself and LinkFollowed build the same folder and differ only in FollowLinks and in
// the path returned: target for the first, linked for the second.
const TTargetCase TargetCases[] = {
    {"Missing", [](const TTempFolder&, const std::string& target) { return target; }, false, true},
    {"PlainFile", PlainFile, false, true},
    {"ReadOnlyFile",
     [](const TTempFolder& folder, const std::string& target) {
         PlainFile(folder, target);
         // Mode 0440. A rename asks for write permission on the folder, not on the file, so the
         // system alone would let this file be replaced; the refusal has to come from Begin.
         fs::permissions(target, fs::perms::owner_read | fs::perms::group_read);
         return target;
     },
     false, false},
    {"FileWithASecondName",
     [](const TTempFolder& folder, const std::string& target) {
         PlainFile(folder, target);
         // A rename would give target a new file while other-name kept the old one, and the two
         // names would silently part.
         fs::create_hard_link(target, folder.File("other-name"));
         return target;
     },
     false, false},
    {"LinkReplacedItself",
     [](const TTempFolder& folder, const std::string& target) {
         WriteBytes(folder.File("linked"), Old);
         // A relative link is resolved from its own folder, so the bare name is enough, and
         // Listing shows it as "-> linked".
         fs::create_symlink("linked", target);
         return target;
     },
     false, true},
    {"LinkFollowed",
     [](const TTempFolder& folder, const std::string& target) {
         WriteBytes(folder.File("linked"), Old);
         fs::create_symlink("linked", target);
         return folder.File("linked");
     },
     true, true},
    {"LinkFollowedToReadOnlyFile",
     [](const TTempFolder& folder, const std::string& target) {
         WriteBytes(folder.File("linked"), Old);
         // What counts here is the mode of the file behind the link, not that of the link.
         fs::permissions(folder.File("linked"), fs::perms::owner_read);
         fs::create_symlink("linked", target);
         return folder.File("linked");
     },
     true, false},
    {"LinkFollowedToFileWithASecondName",
     [](const TTempFolder& folder, const std::string& target) {
         WriteBytes(folder.File("linked"), Old);
         // The second name is one of the file behind the link, so Begin has to count the names
         // there.
         fs::create_hard_link(folder.File("linked"), folder.File("other-name"));
         fs::create_symlink("linked", target);
         return folder.File("linked");
     },
     true, false},
};

// Every name in the folder, with what each holds (a link: "-> " and where it leads).
std::map<std::string, std::string> Listing(const TTempFolder& folder) {
    // A map sorts by name, so two listings compare equal whatever order the directory is read in.
    std::map<std::string, std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.Path())) {
        const std::string name = entry.path().filename().string();
        // Links are told apart first: reading through one would show the content of its target and
        // hide whether a link or a file stands there.
        if (entry.is_symlink()) {
            names[name] = "-> " + fs::read_symlink(entry.path()).string();
        } else {
            const TBytes bytes = ReadBytes(entry.path().string());
            names[name] = std::string(bytes.begin(), bytes.end());
        }
    }
    return names;
}

class ReplacingFile : public ::testing::TestWithParam<TTargetCase> {};

TEST_P(ReplacingFile, ReplacesWhatMayBeReplacedAndNothingElse) {
    const TTargetCase& c = GetParam();
    TTempFolder folder;
    const std::string target = folder.File("target");
    const std::string changed = c.Make(folder, target);
    // Taken after Make, so that any later difference comes from the replacement.
    const auto before = Listing(folder);

    qv::TBinaryFile out;
    // The replacement works on out, which is declared first and so outlives it.
    qv::TReplacingFile file(out);
    ASSERT_EQ(file.Begin(target, c.FollowLinks), c.Begins);
    if (!c.Begins) {
        // The listing holds names as well as content, so a temporary file left by a refusal would
        // show.
        EXPECT_EQ(Listing(folder), before);
        return;
    }
    ASSERT_TRUE(out.Write(New.data(), New.size()));
    ASSERT_TRUE(file.Commit());

    auto expected = before;
    const std::string changedName = fs::path(changed).filename().string();
    // For LinkReplacedItself this turns the entry target from "-> linked" into the new bytes,
    // while linked keeps the old ones. For LinkFollowed it changes linked and leaves the link's
    // entry alone. For Missing it adds a name.
    expected[changedName] = std::string(New.begin(), New.end());
    EXPECT_EQ(Listing(folder), expected) << "only " << changedName << " changed, no temporary";
    EXPECT_EQ(fs::is_symlink(target), c.FollowLinks);
}

INSTANTIATE_TEST_SUITE_P(Targets, ReplacingFile, ::testing::ValuesIn(TargetCases),
                         [](const auto& test) { return std::string(test.param.Label); });

// A commit that stops before the rename, or a replacement dropped, leaves the target as it was
// and removes the temporary file: on every target that Begin takes.
TEST(ReplacingFileStop, StoppedOrDroppedLeavesTheTarget) {
    for (const TTargetCase& c : TargetCases) {
        if (!c.Begins) {
            continue;
        }
        // First a commit stopped by its check, then a replacement that goes out of scope without a
        // commit, each in a fresh folder.
        for (const bool stop : {true, false}) {
            TTempFolder folder;
            const std::string target = folder.File("target");
            c.Make(folder, target);
            const auto before = Listing(folder);
            qv::TBinaryFile out;
            {
                // The inner scope ends before the listing is compared, because dropping the object
                // is what cleans up when Commit was not called.
                qv::TReplacingFile file(out);
                ASSERT_TRUE(file.Begin(target, c.FollowLinks)) << c.Label;
                ASSERT_TRUE(out.Write(New.data(), New.size()));
                if (stop) {
                    // A check that returns false makes Commit fail before the target is touched;
                    // StoppedBeforeRename tells this from other failures.
                    file.CheckBeforeRename = [] { return false; };
                    EXPECT_FALSE(file.Commit()) << c.Label;
                    EXPECT_TRUE(file.StoppedBeforeRename()) << c.Label;
                }
            }
            EXPECT_EQ(Listing(folder), before) << c.Label << (stop ? " stopped" : " dropped");
        }
    }
}

TEST(ReplacingFileMode, NewFileIsPrivateUntilCommittedThenTakesTheOldMode) {
    TTempFolder folder;
    const std::string target = folder.File("target");
    WriteBytes(target, Old);
    // Mode 0644, unlike the 0600 expected of the temporary file, so the two cannot be confused.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                fs::perms::others_read);
    qv::TBinaryFile out;
    qv::TReplacingFile file(out);
    ASSERT_TRUE(file.Begin(target));
    ASSERT_TRUE(out.Write(New.data(), New.size()));
    for (const fs::directory_entry& entry : fs::directory_iterator(folder.Path())) {
        // Whatever else stands in the folder now is the temporary file, whose name the test need
        // not know.
        if (entry.path() != fs::path(target)) {
            EXPECT_EQ(entry.status().permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write)
                << entry.path();
        }
    }
    ASSERT_TRUE(file.Commit());
    // A rename brings the new file's own mode along, so unless the old mode is carried over the
    // target would end up as 0600.
    EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                  fs::perms::others_read);
    EXPECT_EQ(ReadBytes(target), New);
}

} // namespace
} // namespace qvtest
