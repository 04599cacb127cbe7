// The backup beside a replaced file: a second name of the old file that takes the place of an
// older backup, the clean-up of what a killed backup left (sparing the second name that a
// running command keeps of the archive it replaces), and the swap of undo.
#include "platform/Backup.h"
#include "platform/ArchiveLock.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <ostream>

namespace qvtest {
namespace {

namespace fs = std::filesystem;

const TBytes Old = PatternBytes(300, 1);
const TBytes New = PatternBytes(500, 2);

// Puts a new file at path by rename, as a rewrite does.
void ReplaceByRename(const std::string& path, const TBytes& content) {
    WriteBytes(path + ".new", content);
    fs::rename(path + ".new", path);
}

TEST(Backup, IsTheReplacedFileAndTakesTheOlderBackupsPlace) {
    TTempFolder temp;
    const std::string archive = temp.File("x.agg");
    WriteBytes(archive, Old);
    WriteBytes(archive + ".bak", PatternBytes(7, 9));
    EXPECT_TRUE(qv::HasBackup(archive));

    const std::string link = qv::LinkForBackup(archive);
    ASSERT_FALSE(link.empty());
    EXPECT_TRUE(fs::equivalent(link, archive)) << "a second name, not a copy";
    ReplaceByRename(archive, New);
    ASSERT_TRUE(qv::PutBackupInPlace(link, archive));

    EXPECT_EQ(ReadBytes(archive), New);
    EXPECT_EQ(ReadBytes(archive + ".bak"), Old);
    EXPECT_FALSE(fs::exists(link));

    // Undo swaps them, and a second undo swaps them back.
    ASSERT_TRUE(qv::SwapWithBackup(archive));
    EXPECT_EQ(ReadBytes(archive), Old);
    EXPECT_EQ(ReadBytes(archive + ".bak"), New);
    ASSERT_TRUE(qv::SwapWithBackup(archive));
    EXPECT_EQ(ReadBytes(archive), New);
}

TEST(Backup, SwapWithoutABackupChangesNothing) {
    TTempFolder temp;
    const std::string archive = temp.File("x.agg");
    WriteBytes(archive, Old);
    EXPECT_FALSE(qv::HasBackup(archive));
    EXPECT_FALSE(qv::SwapWithBackup(archive));
    EXPECT_EQ(ReadBytes(archive), Old);
    EXPECT_FALSE(fs::exists(archive + ".bak"));
    // A link is no backup.
    fs::create_symlink("x.agg", archive + ".bak");
    EXPECT_FALSE(qv::HasBackup(archive));
}

// What stands beside the archive when the clean-up runs, and whether it stays.
struct TLeftCase {
    const char* Label;
    const char* Name;
    // Makes it at path; the archive is at archive.
    std::function<void(const std::string& path, const std::string& archive)> Make;
    bool Stays;
};

void PrintTo(const TLeftCase& c, std::ostream* out) {
    *out << c.Label;
}

void Plain(const std::string& path, const std::string&) {
    WriteBytes(path, Old);
}

const TLeftCase LeftCases[] = {
    {"LeftByAKilledBackup", "x.agg.bak.qvnew-1", Plain, false},
    {"SecondNameOfTheArchive", "x.agg.bak.qvnew-2",
     [](const std::string& path, const std::string& archive) {
         fs::create_hard_link(archive, path);
     },
     false},
    {"LinkNamedLikeOne", "x.agg.bak.qvnew-3",
     [](const std::string& path, const std::string& archive) { fs::create_symlink(archive, path); },
     true},
    {"FolderNamedLikeOne", "x.agg.bak.qvnew-4",
     [](const std::string& path, const std::string&) { fs::create_directory(path); }, true},
    {"TheBackupItself", "x.agg.bak", Plain, true},
    {"OfAnotherArchive", "y.agg.bak.qvnew-1", Plain, true},
};

class StaleBackupLinks : public ::testing::TestWithParam<TLeftCase> {};

TEST_P(StaleBackupLinks, GoWhenNobodyHoldsThem) {
    const TLeftCase& c = GetParam();
    TTempFolder temp;
    const std::string archive = temp.File("x.agg");
    WriteBytes(archive, New);
    c.Make(temp.File(c.Name), archive);
    qv::RemoveStaleBackupLinks(archive);
    EXPECT_EQ(fs::exists(fs::symlink_status(temp.File(c.Name))), c.Stays);
    EXPECT_EQ(ReadBytes(archive), New);
}

INSTANTIATE_TEST_SUITE_P(Left, StaleBackupLinks, ::testing::ValuesIn(LeftCases),
                         [](const auto& test) { return std::string(test.param.Label); });

// A command that replaced the archive keeps a second name of the old file, which it holds
// locked, until it puts that name in place as the backup: the next command's clean-up (on the
// new archive) leaves it alone while the lock is held.
TEST(StaleBackupLinksOfARunningCommand, AreSparedWhileItHoldsTheOldArchive) {
    TTempFolder temp;
    const std::string archive = temp.File("x.agg");
    WriteBytes(archive, Old);
    qv::TArchiveLock running;
    ASSERT_EQ(running.Acquire(archive, qv::ELockMode::Exclusive), qv::ELockResult::Locked);
    const std::string link = qv::LinkForBackup(archive);
    ASSERT_FALSE(link.empty());
    ReplaceByRename(archive, New);

    qv::RemoveStaleBackupLinks(archive);
    EXPECT_TRUE(fs::exists(link)) << "the running command's backup was taken from it";
    ASSERT_TRUE(qv::PutBackupInPlace(link, archive));
    EXPECT_EQ(ReadBytes(archive + ".bak"), Old);

    // Once it lets go, a name it left is a leftover.
    const std::string left = qv::LinkForBackup(archive);
    ASSERT_FALSE(left.empty());
    running.Release();
    ReplaceByRename(archive, Old);
    qv::RemoveStaleBackupLinks(archive);
    EXPECT_FALSE(fs::exists(left));
}

} // namespace
} // namespace qvtest
