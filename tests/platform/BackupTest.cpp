// The backup beside a replaced file: a second name of the old file that takes the place of an
// older backup, the clean-up of what a killed backup left (sparing the second name that a
// running command keeps of the archive it replaces), and the swap of undo.
#include "platform/Backup.h"
#include "platform/ArchiveLock.h"
#include "platform/FileIdentity.h"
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
const TBytes Older = PatternBytes(200, 3);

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

// What stands beside the archive when the next command settles its backup, and what is left.
struct TLeftCase {
    const char* Label;
    // Makes it beside archive (holding Old); the path of the name it leaves to be settled.
    std::function<std::string(const TTempFolder& temp, const std::string& archive)> Make;
    bool NameStays;
    const TBytes* Backup; // what x.agg.bak holds afterwards; null: there is none
};

void PrintTo(const TLeftCase& c, std::ostream* out) {
    *out << c.Label;
}

// Every file of the folder replaced by a copy of itself, as a restore or a copy without hard
// links leaves it: no file keeps its identity or its other names.
void CopyEachFile(const TTempFolder& temp) {
    for (const fs::directory_entry& entry : fs::directory_iterator(temp.Path())) {
        if (entry.is_regular_file() && !entry.is_symlink()) {
            const fs::path copy = entry.path().string() + ".copy";
            fs::copy_file(entry.path(), copy);
            fs::rename(copy, entry.path());
        }
    }
}

// A pending name of the archive as a change that keeps a backup makes it, replaced by what
// replace makes there.
std::string PendingInsteadBy(const std::string& archive,
                             const std::function<void(const std::string&)>& replace) {
    const std::string link = qv::LinkForBackup(archive);
    EXPECT_FALSE(link.empty());
    fs::remove(link);
    replace(link);
    return link;
}

const TLeftCase LeftCases[] = {
    {"ChangeThatNeverHappened",
     [](const TTempFolder&, const std::string& archive) { return qv::LinkForBackup(archive); },
     false, nullptr},
    {"ChangeThatHappened",
     [](const TTempFolder&, const std::string& archive) {
         const std::string link = qv::LinkForBackup(archive);
         ReplaceByRename(archive, New);
         return link;
     },
     false, &Old},
    // Killed between the backup's pending name and the archive's rename, then copied: the
    // pending file holds the archive's bytes, so the change never happened, and the backup
    // before it stays.
    {"ChangeThatNeverHappenedInACopiedFolder",
     [](const TTempFolder& temp, const std::string& archive) {
         WriteBytes(archive + ".bak", Older);
         const std::string link = qv::LinkForBackup(archive);
         CopyEachFile(temp);
         return link;
     },
     false, &Older},
    {"ChangeThatHappenedInACopiedFolder",
     [](const TTempFolder& temp, const std::string& archive) {
         WriteBytes(archive + ".bak", Older);
         const std::string link = qv::LinkForBackup(archive);
         ReplaceByRename(archive, New);
         CopyEachFile(temp);
         return link;
     },
     false, &Old},
    // The archive's copy got the number of the file that the pending name records, freed by
    // the copy of that file: the number tells nothing then, the bytes do.
    {"ChangeThatHappenedInACopiedFolderWhoseArchiveGotTheRecordedNode",
     [](const TTempFolder& temp, const std::string& archive) {
         WriteBytes(archive + ".bak", Older);
         const std::string link = qv::LinkForBackup(archive);
         ReplaceByRename(archive, New);
         CopyEachFile(temp);
         const std::string reused =
             archive + ".bak.qvnew-" + std::to_string(qv::IdentityOf(archive).Node) + "-1-0";
         fs::rename(link, reused);
         return reused;
     },
     false, &Old},
    {"LinkAtAPendingName",
     [](const TTempFolder&, const std::string& archive) {
         return PendingInsteadBy(archive,
                                 [&](const std::string& at) { fs::create_symlink(archive, at); });
     },
     true, nullptr},
    {"FolderAtAPendingName",
     [](const TTempFolder&, const std::string& archive) {
         return PendingInsteadBy(archive, [](const std::string& at) { fs::create_directory(at); });
     },
     true, nullptr},
    {"PendingNameOfAnotherArchive",
     [](const TTempFolder& temp, const std::string&) {
         WriteBytes(temp.File("y.agg"), Old);
         return qv::LinkForBackup(temp.File("y.agg"));
     },
     true, nullptr},
};

class SettledBackup : public ::testing::TestWithParam<TLeftCase> {};

TEST_P(SettledBackup, KeepsTheRule) {
    const TLeftCase& c = GetParam();
    TTempFolder temp;
    const std::string archive = temp.File("x.agg");
    WriteBytes(archive, Old);
    const std::string left = c.Make(temp, archive);
    ASSERT_FALSE(left.empty());
    const TBytes now = ReadBytes(archive);
    qv::TArchiveLock lock;
    ASSERT_EQ(lock.Acquire(archive, qv::ELockMode::Exclusive), qv::ELockResult::Locked);
    qv::SettleBackup(archive);
    EXPECT_EQ(fs::exists(fs::symlink_status(left)), c.NameStays);
    EXPECT_EQ(ReadBytes(archive), now);
    if (c.Backup == nullptr) {
        EXPECT_FALSE(fs::exists(archive + ".bak"));
    } else {
        EXPECT_EQ(ReadBytes(archive + ".bak"), *c.Backup);
    }
}

INSTANTIATE_TEST_SUITE_P(Left, SettledBackup, ::testing::ValuesIn(LeftCases),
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
