// qvagg killed with SIGKILL at moments spread over a repack, a replace, an add, a remove, a
// rename, a create and an undo of an archive of some tens of MiB. After every kill the archive
// is the old one or the complete new one, byte for byte, and verifies, and a backup beside it is
// the old one; what the killed run left is cleaned up by the next rewrite, which then ends with
// the new archive, its backup and nothing else in the folder.
#include "tests/cli/QvaggRun.h"
#include "tests/system/SystemKit.h"

#include "archive/AggArchive.h"
#include "archive/AggFormat.h"
#include "archive/AggLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <optional>
#include <ostream>
#include <random>
#include <sys/vfs.h>

namespace qvtest {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

constexpr int KillsPerCommand = 24;
// About 24 MiB in 512 entries.
constexpr int EntryCount = 512;
constexpr std::size_t EntrySize = 48 * 1024;
// Byte offset of TimeStamp in an entry record.
constexpr std::size_t TimeStampInRecord = 8;

struct TKillCase {
    std::string Command;
    ERoad Road = ERoad::Direct;
    // WAV files the command takes: for replace, entries' names with new contents; for add, new
    // names among the old ones.
    std::vector<std::pair<std::string, std::size_t>> WavFiles;
    // Operands after the archive: entry names, options.
    std::vector<std::string> Operands;
};

void PrintTo(const TKillCase& c, std::ostream* out) {
    *out << c.Command << " " << NameOf(c.Road);
}

std::vector<TKillCase> Cases() {
    TKillCase replace{"replace", ERoad::Direct, {}, {}};
    TKillCase add{"add", ERoad::Direct, {}, {}};
    TKillCase remove{"remove", ERoad::Direct, {}, {}};
    TKillCase create{"create", ERoad::Direct, {}, {"--force"}};
    static constexpr std::size_t Sizes[] = {0, 8193, 8205, 9000, 20000, 40000};
    for (int i = 0; i < 36; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "e%04d.wav", i * 13 + 5);
        replace.WavFiles.emplace_back(name, Sizes[i % std::size(Sizes)]);
        std::snprintf(name, sizeof name, "e%04dx.wav", i * 13 + 7);
        add.WavFiles.emplace_back(name, Sizes[(i + 3) % std::size(Sizes)]);
        create.WavFiles.emplace_back(name, 4 * Sizes[(i + 3) % std::size(Sizes)]);
        std::snprintf(name, sizeof name, "e%04d.wav", i * 13 + 6);
        remove.Operands.push_back(name);
    }
    std::vector<TKillCase> cases;
    for (const ERoad road : BothRoads) {
        for (TKillCase c : {TKillCase{"repack", ERoad::Direct, {}, {}}, replace, add}) {
            c.Road = road;
            cases.push_back(c);
        }
    }
    // The new commands on qvagg's own road.
    cases.insert(
        cases.end(),
        {remove,
         {"rename", ERoad::Direct, {}, {"e0100.wav", "e0100 renamed to a longer name.wav"}},
         create,
         {"undo", ERoad::Direct, {}, {}}});
    return cases;
}

// A kill ends the process, not the machine: what is on the disk and what is in the page cache
// are the same file system to the next process. So the runs may take a memory file system where
// there is one with room; there the syncs of every finished run cost nothing.
std::filesystem::path FastTemporaryFolder() {
    std::error_code ec;
    const fs::path memory = "/dev/shm";
    const fs::space_info room = fs::space(memory, ec);
    return !ec && room.available > (std::uintmax_t{1} << 30) ? memory : fs::temp_directory_path();
}

class Kill : public ::testing::TestWithParam<TKillCase> {
protected:
    void SetUp() override {
        Root.emplace(Base());
        Seed = TestSeed();
        // Laid out as a rebuild never writes it (records cut between directory chunks, entries
        // of 8194 to 8204 bytes in the older layout), so that even a repack changes the bytes
        // and every kill can tell the old archive from the new one.
        TArchiveBuilder builder = LargeArchive(EntryCount, EntrySize, Seed);
        builder.ChunkSplits = {5000, 7001};
        for (TFixtureEntry& entry : builder.Entries) {
            entry.LegacyMidSize = entry.Content.size() >= 8194 && entry.Content.size() <= 8204;
        }
        Old = builder.Build().Bytes;
        if (GetParam().Command == "undo") {
            // Undo puts this archive back, and keeps the old one as the backup.
            TArchiveBuilder other = LargeArchive(EntryCount / 2, EntrySize, Seed + 1);
            OldBackup = other.Build().Bytes;
        }
        fs::create_directory(Root->Path() / "wavs");
        Args = OnRoad(GetParam().Road, {GetParam().Command, ArchivePath()});
        Args.insert(Args.end(), GetParam().Operands.begin(), GetParam().Operands.end());
        unsigned n = 0;
        for (const auto& [name, size] : GetParam().WavFiles) {
            const std::string path = (Root->Path() / "wavs" / name).string();
            WriteBytes(path, PatternBytes(size, Seed + 1000 + n++));
            Args.push_back(path);
        }
    }

    std::string Folder() const { return (Root->Path() / "agg").string(); }
    std::string ArchivePath() const { return Folder() + "/sounds.agg"; }

    std::string BackupPath() const { return ArchivePath() + ".bak"; }
    bool Stamped() const { return GetParam().Command == "add" || GetParam().Command == "create"; }
    bool IsUndo() const { return GetParam().Command == "undo"; }

    // A fresh folder that holds only the old archive (and for undo, the backup it undoes to).
    void FreshArchive() {
        fs::remove_all(Folder());
        fs::create_directory(Folder());
        WriteBytes(ArchivePath(), Old);
        if (IsUndo()) {
            WriteBytes(BackupPath(), OldBackup);
        }
    }

    // Runs the command to its end once: the new archive, how long the run takes, and where the
    // time stamps of added entries sit in it.
    void RunToTheEnd() {
        FreshArchive();
        const auto start = steady_clock::now();
        const TQvaggResult run = RunQvagg(Args);
        Duration = duration_cast<microseconds>(steady_clock::now() - start);
        ASSERT_EQ(run.Status, 0) << run.Err;
        New = ReadBytes(ArchivePath());
        ASSERT_NE(New, Old);
        ASSERT_EQ(RunQvagg({"verify", ArchivePath()}).Status, 0);

        qv::TQuietLog log;
        qv::TQuietBox box;
        qv::TAggLineList lines;
        qv::TAggArchive loaded(lines, log, box);
        ASSERT_TRUE(loaded.OpenArchive(ArchivePath()));
        if (Stamped()) {
            for (const auto& [name, size] : GetParam().WavFiles) {
                for (const qv::TOCArray& slot : loaded.EntArray) {
                    if (slot.Name == name) {
                        StampOffsets.push_back(static_cast<std::size_t>(slot.RecordPos) +
                                               TimeStampInRecord);
                    }
                }
            }
            ASSERT_EQ(StampOffsets.size(), GetParam().WavFiles.size());
            std::sort(StampOffsets.begin(), StampOffsets.end());
        }
    }

    // True when bytes are the new archive: for an add, the added entries' time stamps may be
    // those of another run, between from and to.
    bool IsNew(const TBytes& bytes, std::time_t from, std::time_t to) const {
        if (bytes.size() != New.size()) {
            return false;
        }
        std::size_t start = 0;
        for (const std::size_t at : StampOffsets) {
            const auto stamp = static_cast<std::int32_t>(qv::GetLE32(bytes.data() + at));
            if (stamp < from || stamp > to ||
                std::memcmp(bytes.data() + start, New.data() + start, at - start) != 0) {
                return false;
            }
            start = at + 4;
        }
        return std::memcmp(bytes.data() + start, New.data() + start, New.size() - start) == 0;
    }

    // What stands beside the archive but the archive itself and its backup.
    std::vector<std::string> Beside() const {
        return LeftOvers(Folder(), {"sounds.agg", "sounds.agg.bak"});
    }

    TSeedTrace SeedTrace;
    // Where the runs' folder lies.
    virtual fs::path Base() const { return FastTemporaryFolder(); }

    std::optional<TTempFolder> Root;
    unsigned Seed = 0;
    TBytes Old;
    TBytes OldBackup; // undo: the backup before the run
    TBytes New;
    std::vector<std::string> Args;
    microseconds Duration{0};
    std::vector<std::size_t> StampOffsets;
};

TEST_P(Kill, LeavesTheOldOrTheNewArchiveAndTheNextRunCleansUp) {
    ASSERT_NO_FATAL_FAILURE(RunToTheEnd());
    std::mt19937 random(Seed);
    std::uniform_real_distribution<double> within(0.0, 1.0);
    int keptOld = 0;
    int foundNew = 0;
    int leftWorkFiles = 0;
    int leftTemporary = 0;
    // One kill in each of KillsPerCommand equal slices of the run (and a little past it).
    for (int k = 0; k < KillsPerCommand; ++k) {
        const double at = (k + within(random)) / KillsPerCommand * 1.05;
        const auto delay =
            microseconds(static_cast<std::int64_t>(at * static_cast<double>(Duration.count())));
        SCOPED_TRACE("kill " + std::to_string(k) + " after " + std::to_string(delay.count()) +
                     " us of " + std::to_string(Duration.count()));
        FreshArchive();
        const std::time_t from = std::time(nullptr);
        const TQvaggResult killed = RunQvaggKilledAfter(Args, delay);
        const std::time_t to = std::time(nullptr);
        ASSERT_TRUE(killed.Signal == SIGKILL || killed.Status == 0)
            << "status " << killed.Status << ", signal " << killed.Signal << "\n"
            << killed.Err;

        const TBytes after = ReadBytes(ArchivePath());
        const bool isOld = after == Old;
        const bool isNew = IsNew(after, from, to);
        ASSERT_TRUE(isOld || isNew) << "the archive is neither the old nor the new one";
        // A backup is the archive before the run (undo: the two change places). A kill right
        // after the new archive took its place may leave the backup as a temporary link.
        if (fs::exists(BackupPath())) {
            const TBytes backup = ReadBytes(BackupPath());
            EXPECT_TRUE(IsUndo() ? backup == (isNew ? Old : OldBackup) : backup == Old)
                << "the backup is not the archive before the run";
        } else {
            EXPECT_FALSE(IsUndo()) << "undo lost the backup";
        }
        keptOld += isOld;
        foundNew += isNew;
        const TQvaggResult verify = RunQvagg({"verify", ArchivePath()});
        ASSERT_EQ(verify.Status, 0) << verify.Err;

        // Only the work folder and the temporary file of the rewrite may be left ...
        const std::vector<std::string> left = Beside();
        bool workFiles = false;
        bool temporary = false;
        for (const std::string& name : left) {
            workFiles = workFiles || name.rfind("QVtmp", 0) == 0;
            temporary = temporary || name.rfind("sounds.agg.qvnew-", 0) == 0 ||
                        name.rfind("sounds.agg.bak.qvnew-", 0) == 0;
            EXPECT_TRUE(name.rfind("QVtmp", 0) == 0 || name.rfind("sounds.agg.qvnew-", 0) == 0 ||
                        name.rfind("sounds.agg.bak.qvnew-", 0) == 0)
                << name;
        }
        leftWorkFiles += workFiles;
        leftTemporary += temporary;
        // ... and the next rewrite takes them away. Undo goes back and forth; a remove or
        // rename that already took place has nothing left to do, so a repack rewrites instead.
        if (IsUndo()) {
            EXPECT_EQ(RunQvagg(Args).Status, 0);
            EXPECT_TRUE(ReadBytes(ArchivePath()) == (isNew ? Old : OldBackup));
            EXPECT_TRUE(ReadBytes(BackupPath()) == (isNew ? OldBackup : Old));
            EXPECT_EQ(Beside(), std::vector<std::string>{});
            continue;
        }
        const bool done =
            isNew && (GetParam().Command == "remove" || GetParam().Command == "rename");
        const std::time_t again = std::time(nullptr);
        const TQvaggResult next = done ? RunQvagg({"repack", ArchivePath()}) : RunQvagg(Args);
        const bool allPresent = isNew && GetParam().Command == "add";
        EXPECT_EQ(next.Status, allPresent ? 1 : 0) << next.Err;
        if (!done) {
            EXPECT_TRUE(
                IsNew(ReadBytes(ArchivePath()), allPresent ? from : again, std::time(nullptr)));
        }
        // An add that finds every name present changes nothing: the backup stays the archive
        // before the killed run's change.
        EXPECT_TRUE(ReadBytes(BackupPath()) == (allPresent ? Old : after))
            << "the backup is not the archive before the last change";
        EXPECT_EQ(Beside(), std::vector<std::string>{});
    }
    std::cout << GetParam().Command << ": " << KillsPerCommand << " kills over "
              << Duration.count() / 1000 << " ms; old archive kept " << keptOld
              << ", new archive found " << foundNew << "; left for the next run: work files "
              << leftWorkFiles << " times, a temporary archive " << leftTemporary << " times"
              << std::endl;
}

INSTANTIATE_TEST_SUITE_P(Commands, Kill, ::testing::ValuesIn(Cases()), [](const auto& info) {
    return info.param.Command + "_" + NameOf(info.param.Road);
});

// A folder on a disk: where syncing costs what it costs, and the order of sync and rename counts.
fs::path DiskFolder() {
    const fs::path temporary = fs::temp_directory_path();
    struct statfs info {};
    constexpr long TmpfsMagic = 0x01021994;
    const bool inMemory =
        ::statfs(temporary.c_str(), &info) == 0 && static_cast<long>(info.f_type) == TmpfsMagic;
    // The test runs in the build tree, which lies on a disk.
    return inMemory ? fs::current_path() : temporary;
}

// Kills at planned moments, each one reached for sure: at the start of the extraction, when
// the new archive is written, right before it is synced, and between its rename over the old
// one and the clean-up of the work folder.
class KillAtMoment : public Kill {
protected:
    fs::path Base() const override { return DiskFolder(); }
};

TEST_P(KillAtMoment, LeavesTheOldOrTheNewArchiveAndTheNextRunCleansUp) {
    ASSERT_NO_FATAL_FAILURE(RunToTheEnd());
    struct TMoment {
        const char* Name;
        TStopPoint At;
        bool NewAfter; // the kill leaves the new archive
    };
    const TMoment moments[] = {
        {"extraction", {"Creating e0000.wav", {}, {}}, false},
        {"headers", {"Writing agg headers", {}, {}}, false},
        {"sync", {{}, "sounds.agg.qvnew-", {}}, false},
        {"after the rename", {{}, {}, "/sounds.agg"}, true},
    };
    for (const TMoment& moment : moments) {
        // The direct road extracts nothing.
        if (GetParam().Road == ERoad::Direct && std::string(moment.Name) == "extraction") {
            continue;
        }
        SCOPED_TRACE(moment.Name);
        FreshArchive();
        const std::time_t from = std::time(nullptr);
        bool reached = false;
        const TQvaggResult killed = RunQvaggStopped(
            Args, moment.At, [](const std::string&) { return true; }, reached);
        const std::time_t to = std::time(nullptr);
        ASSERT_TRUE(reached);
        ASSERT_EQ(killed.Signal, SIGKILL);
        const TBytes after = ReadBytes(ArchivePath());
        if (moment.NewAfter) {
            EXPECT_TRUE(IsNew(after, from, to));
        } else {
            EXPECT_EQ(after, Old);
        }
        EXPECT_EQ(RunQvagg({"verify", ArchivePath()}).Status, 0);
        const std::time_t again = std::time(nullptr);
        const TQvaggResult next = RunQvagg(Args);
        const bool allPresent = moment.NewAfter && GetParam().Command == "add";
        EXPECT_EQ(next.Status, allPresent ? 1 : 0) << next.Err;
        EXPECT_TRUE(IsNew(ReadBytes(ArchivePath()), allPresent ? from : again, std::time(nullptr)));
        EXPECT_EQ(Beside(), std::vector<std::string>{});
    }
}

// The moments are those of the commands that extract into the work folder and rewrite every
// time they run.
std::vector<TKillCase> RewriteCases() {
    std::vector<TKillCase> cases;
    for (const TKillCase& c : Cases()) {
        if (c.Command == "repack" || c.Command == "replace" || c.Command == "add") {
            cases.push_back(c);
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Commands, KillAtMoment, ::testing::ValuesIn(RewriteCases()),
                         [](const auto& info) {
                             return info.param.Command + "_" + NameOf(info.param.Road);
                         });

} // namespace
} // namespace qvtest
