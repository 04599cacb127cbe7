// The backup rule through the real qvagg: x.agg.bak holds exactly the archive as it was before
// the last change that rewrote it, or it does not exist, and undo puts back only such a backup.
// Changes without a backup, changes of nothing, kills between the two renames of a change and of
// undo's road without an exchange, a backup swapped while undo waits for the lock, and backups
// of other users (uid 65534) in shared folders.
#include "tests/cli/QvaggRun.h"
#include "tests/system/SystemKit.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace qvtest {
namespace {

namespace fs = std::filesystem;
using TStrings = std::vector<std::string>;

// An archive with a history: V0 as built, V1 after a replace that kept V0 as the backup.
class BackupRule : public TArchiveFolders {
protected:
    BackupRule() {
        TArchiveBuilder builder;
        builder.Add("a.wav", PatternBytes(1500, 1)).TimeStamp = 100;
        builder.Add("b.wav", PatternBytes(9100, 2)).TimeStamp = 200;
        V0 = builder.WriteTo(Archive).Bytes;
        V1 = Change(ERoad::Direct, {});
        EXPECT_EQ(ReadBytes(Bak), V0);
    }

    // Replaces a.wav by new content; the archive after the change.
    TBytes Change(ERoad road, const TStrings& options) {
        ++Changes;
        TStrings args = OnRoad(
            road, {"replace", Archive, Wav("a.wav", PatternBytes(700 + 50 * Changes, Changes))});
        args.insert(args.end(), options.begin(), options.end());
        const TQvaggResult run = RunQvagg(args);
        EXPECT_EQ(run.Status, 0) << run.Err;
        return ReadBytes(Archive);
    }

    // What undo does now: its result, with the archive and the backup after it.
    void ExpectUndoGives(const TBytes& archive, const TBytes& backup) {
        const TQvaggResult undo = RunQvagg({"undo", Archive});
        EXPECT_EQ(undo.Status, 0) << undo.Err;
        EXPECT_EQ(undo.Err, "Restoring x.agg.bak\nDone\n");
        EXPECT_EQ(ReadBytes(Archive), archive) << "the archive after undo";
        EXPECT_EQ(ReadBytes(Bak), backup) << "the backup after undo";
        EXPECT_EQ(PendingBackups(), TStrings{});
    }
    // Pending names of the backup: what undo finished is gone. (A killed rewrite's temporary
    // archive and work folder are the next rewrite's to clean up.)
    TStrings PendingBackups() const {
        TStrings pending;
        for (const std::string& name : LeftOvers(Folder, {"x.agg", "x.agg.bak"})) {
            if (name.rfind("x.agg.bak", 0) == 0) {
                pending.push_back(name);
            }
        }
        return pending;
    }
    void ExpectNoUndo(const TBytes& archive, const std::string& message) {
        const TQvaggResult undo = RunQvagg({"undo", Archive});
        EXPECT_EQ(undo.Status, 1);
        EXPECT_EQ(undo.Err, Message(message + " " + Bak) + "\n");
        EXPECT_EQ(ReadBytes(Archive), archive) << "undo changed the archive";
    }

    std::string Bak = Archive + ".bak";
    int Changes = 0;
    TBytes V0;
    TBytes V1;
};

class BackupRuleOnRoad : public BackupRule, public ::testing::WithParamInterface<ERoad> {};

// Two changes back is never one undo away: a change without a backup leaves none.
TEST_P(BackupRuleOnRoad, ChangeWithoutBackupLeavesNothingToUndo) {
    const TBytes v2 = Change(GetParam(), {"--no-backup"});
    EXPECT_EQ(FolderListing(Folder), TStrings{"x.agg"});
    ExpectNoUndo(v2, "No backup");
    // The next change with a backup keeps v2.
    const TBytes v3 = Change(GetParam(), {});
    ExpectUndoGives(v2, v3);
}

// A command that changed no entry rewrites the archive but keeps the backup of the last change;
// a repack, which is asked for, is a change.
TEST_P(BackupRuleOnRoad, ChangeOfNothingKeepsTheBackup) {
    WriteBytes(WavFolder + "/absent.wav", PatternBytes(10, 7));
    WriteBytes(WavFolder + "/b.wav", PatternBytes(10, 8));
    for (const TStrings& nothing :
         {TStrings{"replace", Archive, WavFolder + "/absent.wav"},
          TStrings{"add", Archive, WavFolder + "/b.wav"},
          TStrings{"add", "--no-backup", Archive, WavFolder + "/b.wav"}}) {
        SCOPED_TRACE(nothing[0] + " " + nothing[1]);
        const TQvaggResult run = RunQvagg(OnRoad(GetParam(), nothing));
        EXPECT_EQ(run.Status, 1) << run.Err;
        EXPECT_EQ(ReadBytes(Bak), V0);
    }
    const TBytes rewritten = ReadBytes(Archive);
    ASSERT_EQ(RunQvagg(OnRoad(GetParam(), {"repack", Archive})).Status, 0);
    EXPECT_EQ(ReadBytes(Bak), rewritten);
}

// A kill right before and right after the new archive's rename (the moment between the two
// renames of a change): the next undo gives the archive before the last change that took
// place, or says there is none.
TEST_P(BackupRuleOnRoad, KillAroundTheRenameKeepsTheRule) {
    struct TMoment {
        const char* Name;
        TStopPoint At;
        bool Changed;
    };
    const TMoment moments[] = {
        {"before the rename", {{}, "x.agg.qvnew-", {}}, false},
        {"between the renames", {{}, {}, "/x.agg"}, true},
    };
    // Where the file system has no second names, the backup is a copy, whose pending name tells
    // the file it was made for all the same.
    TQvaggLimits noLinks;
    noLinks.Environment = {"QV_NO_HARD_LINKS=1"};
    for (const int kind : {0, 2, 1}) {
        const bool keep = kind != 1;
        const TQvaggLimits& limits = kind == 2 ? noLinks : TQvaggLimits{};
        for (const TMoment& moment : moments) {
            SCOPED_TRACE(std::string(moment.Name) + (kind == 1   ? " without a backup"
                                                     : kind == 2 ? " without hard links"
                                                                 : ""));
            // Back to V1 with V0 as its backup.
            WriteBytes(Archive, V1);
            WriteBytes(Bak, V0);
            TStrings args =
                OnRoad(GetParam(), {"replace", Archive, Wav("a.wav", PatternBytes(333, 33))});
            if (!keep) {
                args.push_back("--no-backup");
            }
            bool reached = false;
            const TQvaggResult killed = RunQvaggStopped(
                args, moment.At, [](const std::string&) { return true; }, reached, limits);
            ASSERT_TRUE(reached);
            ASSERT_EQ(killed.Signal, SIGKILL);
            const TBytes after = ReadBytes(Archive);
            EXPECT_EQ(after != V1, moment.Changed);
            if (!moment.Changed) {
                ExpectUndoGives(V0, V1);
            } else if (keep) {
                ExpectUndoGives(V1, after);
            } else {
                ExpectNoUndo(after, "No backup");
                EXPECT_FALSE(fs::exists(Bak));
                EXPECT_EQ(PendingBackups(), TStrings{});
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Roads, BackupRuleOnRoad, ::testing::ValuesIn(BothRoads),
                         [](const auto& info) { return std::string(NameOf(info.param)); });

// Where the file system has no exchange of two names, undo renames twice; a kill between the
// renames leaves one of the two versions under the archive's name and loses neither.
TEST_F(BackupRule, UndoWithoutExchangeLosesNothingWhenKilled) {
    TQvaggLimits noExchange;
    noExchange.Environment = {"QV_NO_RENAME_EXCHANGE=1"};
    bool reached = false;
    const TQvaggResult plain = RunQvaggStopped(
        {"undo", Archive}, {"no such line", {}, {}}, [](const std::string&) { return true; },
        reached, noExchange);
    EXPECT_FALSE(reached);
    EXPECT_EQ(plain.Status, 0) << plain.Err;
    EXPECT_EQ(ReadBytes(Archive), V0);
    EXPECT_EQ(ReadBytes(Bak), V1);
    EXPECT_EQ(LeftOvers(Folder, {"x.agg", "x.agg.bak"}), TStrings{});

    const TQvaggResult killed = RunQvaggStopped(
        {"undo", Archive}, {{}, {}, "/x.agg"}, [](const std::string&) { return true; }, reached,
        noExchange);
    ASSERT_TRUE(reached);
    ASSERT_EQ(killed.Signal, SIGKILL);
    EXPECT_EQ(ReadBytes(Archive), V1) << "the killed undo put back the backup";
    // The next command finishes it: the undone version is the backup, and undo redoes.
    ExpectUndoGives(V0, V1);
}

// The backup is swapped for another file while undo waits for the lock that another process
// holds: undo looks at it only once it has the lock, on the file it opened.
TEST_F(BackupRule, BackupSwappedWhileUndoWaitsIsRefused) {
    const std::string elsewhere = Temp.File("v0.agg");
    WriteBytes(elsewhere, V0);
    struct TSwap {
        const char* Name;
        void (*Plant)(const std::string& bak, const std::string& elsewhere);
    };
    const TSwap swaps[] = {
        {"junk", [](const std::string& bak, const std::string&) { WriteBytes(bak, TBytes(10)); }},
        {"link to an archive",
         [](const std::string& bak, const std::string& to) { fs::create_symlink(to, bak); }},
        {"FIFO", [](const std::string& bak, const std::string&) { ::mkfifo(bak.c_str(), 0600); }},
    };
    for (const TSwap& swap : swaps) {
        SCOPED_TRACE(swap.Name);
        WriteBytes(Bak, V0);
        std::optional<THeldLock> lock;
        lock.emplace(Archive);
        TQvaggProcess undo({"undo", Archive});
        // Undo is waiting for the lock (it waits up to 3 seconds) when the backup is swapped.
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        fs::remove(Bak);
        swap.Plant(Bak, elsewhere);
        lock.reset();
        const TQvaggResult run = undo.Finish();
        EXPECT_EQ(run.Status, 1);
        EXPECT_EQ(run.Err, Message("Not a backup " + Bak) + "\n");
        EXPECT_EQ(ReadBytes(Archive), V1);
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(Archive)));
        fs::remove(Bak);
    }
}

// Backups that undo refuses, run by root over root's archive: another user's file (with a
// second name the other user keeps, or not), the archive's own second name, a folder.
TEST_F(BackupRule, UndoPutsBackOnlyABackupOfTheArchive) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give files to users";
    }
    const unsigned other = OtherUserId();
    struct TCase {
        const char* Name;
        void (*Plant)(const std::string& bak, const std::string& theirs, unsigned other);
        const char* Message;
    };
    const TCase cases[] = {
        {"another user's file with a second name of theirs",
         [](const std::string& bak, const std::string& theirs, unsigned user) {
             ASSERT_EQ(::chown(theirs.c_str(), user, user), 0);
             fs::create_hard_link(theirs, bak);
         },
         "Not a backup"},
        {"another user's file",
         [](const std::string& bak, const std::string& theirs, unsigned user) {
             fs::rename(theirs, bak);
             ASSERT_EQ(::chown(bak.c_str(), user, user), 0);
         },
         "Not a backup"},
        {"the archive's own second name",
         [](const std::string& bak, const std::string&, unsigned) {
             fs::create_hard_link(fs::path(bak).replace_extension(), bak);
         },
         "No backup"},
        {"a folder",
         [](const std::string& bak, const std::string&, unsigned) { fs::create_directory(bak); },
         "Not a backup"},
    };
    // The folder is shared: everybody may make files in it.
    fs::permissions(Folder, fs::perms::all | fs::perms::sticky_bit);
    fs::permissions(Temp.Path(), fs::perms::owner_all | fs::perms::others_exec);
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fs::remove_all(Bak);
        const std::string theirs = Folder + "/theirs.agg";
        WriteBytes(theirs, V0);
        c.Plant(Bak, theirs, other);
        ExpectNoUndo(V1, c.Message);
        struct stat info {};
        ASSERT_EQ(::stat(Archive.c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, 0u) << "the archive went to another user";
        EXPECT_EQ(info.st_nlink, std::string(c.Message) == "No backup" ? 2u : 1u);
        fs::remove_all(Bak);
        fs::remove(theirs);
    }
}

// What stands at the backup's place and cannot be replaced refuses a change that keeps a
// backup, before anything is written: a folder, and another user's file in a sticky folder
// (the change run by the archive's owner, uid 65534). Without a backup the change goes on.
TEST_F(BackupRule, BackupPlaceThatCannotBeReplacedRefusesTheChange) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to give files to users";
    }
    GiveToOtherUser(Temp.Path().string());
    ASSERT_EQ(::chown(Folder.c_str(), 0, 0), 0);
    fs::permissions(Folder, fs::perms::all | fs::perms::sticky_bit);
    TQvaggLimits asOwner;
    asOwner.AsOtherUser = true;
    struct TCase {
        const char* Name;
        bool Folder;
    };
    for (const TCase c : {TCase{"a folder", true}, TCase{"root's file", false}}) {
        for (const ERoad road : BothRoads) {
            for (const char* command : {"repack", "create"}) {
                SCOPED_TRACE(std::string(c.Name) + " " + NameOf(road) + " " + command);
                fs::remove_all(Bak);
                WriteBytes(Archive, V1);
                ASSERT_EQ(::chown(Archive.c_str(), OtherUserId(), OtherUserId()), 0);
                if (c.Folder) {
                    fs::create_directory(Bak);
                } else {
                    WriteBytes(Bak, V0); // root's
                }
                TStrings args = {command, Archive};
                if (std::string(command) == "create") {
                    args.push_back("--force");
                }
                const TQvaggResult refused = RunQvagg(OnRoad(road, args), asOwner);
                EXPECT_EQ(refused.Status, 1);
                EXPECT_TRUE(HasMessage(refused.Err, "Cannot create " + Bak)) << refused.Err;
                EXPECT_EQ(Lines(refused.Err).size(), 1u) << refused.Err;
                EXPECT_EQ(ReadBytes(Archive), V1);
                EXPECT_EQ(LeftOvers(Folder, {"x.agg", "x.agg.bak"}), TStrings{});

                args.push_back("--no-backup");
                const TQvaggResult without = RunQvagg(OnRoad(road, args), asOwner);
                EXPECT_EQ(without.Status, 0) << without.Err;
                EXPECT_EQ(LeftOvers(Folder, {"x.agg", "x.agg.bak"}), TStrings{});
                // What stands there is not this archive's backup.
                const TQvaggResult undo = RunQvagg({"undo", Archive}, asOwner);
                EXPECT_EQ(undo.Status, 1);
                EXPECT_EQ(undo.Err, Message("Not a backup " + Bak) + "\n");
            }
        }
    }
}

} // namespace
} // namespace qvtest
