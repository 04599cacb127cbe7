// A power cut at any moment of a command, on a small archive: every state that the persistence
// rules of a POSIX file system allow (tests/system/CrashStates.h) is built from the command's
// recorded calls, and in each one every name holds what it held before the command or what it
// holds after it (the archive old or new, the backup absent or the archive before the change,
// each extracted file absent or whole, over a file the old one or the new one), the replaced
// archive is not lost, the next command leaves the folder clean, and undo gives back the
// archive before the last change. A cut after the command's exit leaves what it left.
#include "tests/cli/QvaggRun.h"
#include "tests/system/CrashStates.h"
#include "tests/system/SystemKit.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>

namespace qvtest {
namespace {

namespace fs = std::filesystem;

constexpr const char* Archive = "agg/sounds.agg";

struct TCrashCase {
    std::string Name;
    std::vector<std::string> Args; // run in the test's folder; the road's option goes first
    std::string Changed;           // the archive that the command writes; empty for extract
    std::vector<std::string> Next; // the command after the power cut
    bool KeepsBackup = true;       // the replaced archive must survive as the backup
    bool BackupBefore = false;     // agg/sounds.agg.bak stands before the command
    bool FilesBefore = false;      // out/ holds files of the entries' names before
};

void PrintTo(const TCrashCase& c, std::ostream* out) {
    *out << c.Name;
}

std::vector<TCrashCase> Cases() {
    const std::vector<std::string> repack = {"repack", Archive};
    const std::vector<std::string> extract = {"extract", Archive, "--to", "out"};
    const std::vector<std::string> create = {"create", "agg/new.agg", "--force", "wavs/d.wav"};
    return {
        {"repack", repack, Archive, repack},
        {"replace", {"replace", Archive, "wavs/b.wav"}, Archive, repack},
        {"replace_with_a_backup", {"replace", Archive, "wavs/b.wav"}, Archive, repack, true, true},
        {"add", {"add", Archive, "wavs/d.wav"}, Archive, repack},
        {"remove", {"remove", Archive, "a.wav"}, Archive, repack},
        {"rename", {"rename", Archive, "b.wav", "bee.wav"}, Archive, repack},
        {"create", create, "agg/new.agg", create, false},
        {"undo", {"undo", Archive}, Archive, repack, true, true},
        {"extract_into_an_empty_folder", extract, {}, extract, false},
        {"extract_over_files", extract, {}, extract, false, false, true},
    };
}

bool IsTemporary(const std::string& path) {
    return path.find(".qvnew-") != std::string::npos || path.find(".qvold-") != std::string::npos ||
           path.rfind("agg/QVtmp", 0) == 0;
}

std::string Describe(const TFolderState& state) {
    std::string text;
    for (const auto& [path, content] : state.Files) {
        text += " " + path + "(" + std::to_string(content.size()) + ")";
    }
    for (const std::vector<std::string>& names : state.Linked) {
        text += " linked:";
        for (const std::string& name : names) {
            text += " " + name;
        }
    }
    return text;
}

// The state without the temporary files and folders, which the next command cleans up.
TFolderState WithoutTemporaries(TFolderState state) {
    std::erase_if(state.Files, [](const auto& file) { return IsTemporary(file.first); });
    std::erase_if(state.Folders, IsTemporary);
    for (std::vector<std::string>& names : state.Linked) {
        std::erase_if(names, IsTemporary);
    }
    std::erase_if(state.Linked, [](const auto& names) { return names.size() < 2; });
    return state;
}

// The content at path in state; none when there is no file there.
std::optional<TBytes> ContentOf(const TFolderState& state, const std::string& path) {
    const auto found = state.Files.find(path);
    return found == state.Files.end() ? std::nullopt : std::optional<TBytes>(found->second);
}

class PowerCut : public ::testing::TestWithParam<std::tuple<TCrashCase, ERoad>> {
protected:
    void SetUp() override {
        if (!CanTrace()) {
            GTEST_SKIP() << "strace cannot run here";
        }
    }

    const TCrashCase& Case() const { return std::get<0>(GetParam()); }
    std::vector<std::string> Road(const std::vector<std::string>& args) const {
        return OnRoad(std::get<1>(GetParam()), args);
    }

    // The folder before the command: the archive of three entries, the WAV files the commands
    // take, and what the case puts there.
    void Prepare(const std::string& root) const {
        fs::create_directories(fs::path(root) / "agg");
        fs::create_directories(fs::path(root) / "wavs");
        fs::create_directories(fs::path(root) / "out");
        TArchiveBuilder builder;
        builder.Add("a.wav", PatternBytes(300, 1));
        builder.Add("b.wav", PatternBytes(1500, 2));
        builder.Add("c.wav", PatternBytes(700, 3));
        builder.WriteTo(root + "/" + Archive);
        WriteBytes(root + "/wavs/b.wav", PatternBytes(900, 12));
        WriteBytes(root + "/wavs/d.wav", PatternBytes(400, 14));
        if (Case().BackupBefore) {
            TArchiveBuilder older;
            older.Add("a.wav", PatternBytes(200, 21));
            older.WriteTo(root + "/" + Archive + ".bak");
        }
        if (Case().FilesBefore) {
            for (const char* name : {"a.wav", "b.wav", "c.wav"}) {
                WriteBytes(root + "/out/" + name, PatternBytes(50, 31));
            }
        }
    }

    // Undo in the state a cut left gives back the archive before the last change that took
    // place there, or says there is none when no change did: in place, and in a copy of the
    // folder made file by file (a restore), where no file keeps its identity or other names.
    void CheckUndo(const TRecordedRun& run, const TFolderState& state) {
        {
            SCOPED_TRACE("in place");
            CheckUndoIn(run, state, state);
        }
        TFolderState copied = state;
        copied.Linked.clear();
        SCOPED_TRACE("in a copy");
        CheckUndoIn(run, state, copied);
    }
    void CheckUndoIn(const TRecordedRun& run, const TFolderState& state,
                     const TFolderState& written) {
        const std::string& archive = Case().Changed;
        const std::optional<TBytes> now = ContentOf(state, archive);
        const std::optional<TBytes> before = ContentOf(run.Before, archive);
        const std::optional<TBytes> after = ContentOf(run.After, archive);
        ASSERT_TRUE(now.has_value()) << "the archive has no name";
        const std::string cut = Temp.File("undo");
        WriteFolderState(cut, written);
        const int status = RunQvaggIn(cut, {"undo", archive});
        const TBytes undone = ReadBytes(cut + "/" + archive);
        if (now != before) {
            EXPECT_EQ(status, 0) << "the change took place";
            EXPECT_TRUE(undone == *before) << "undo does not give the archive before the change";
        } else if (now != after) {
            const std::optional<TBytes> older = ContentOf(run.Before, archive + ".bak");
            EXPECT_EQ(status == 0, older.has_value()) << "the change did not take place";
            EXPECT_TRUE(undone == older.value_or(*now))
                << "undo does not give the archive before the change before";
        } else {
            // A change that wrote the same bytes: undo gives them back or has no backup.
            EXPECT_TRUE(undone == *now);
        }
    }

    TTempFolder Temp;
    TSeedTrace Seed;
    std::set<std::string> Cleaned; // the states the next command ran in
};

TEST_P(PowerCut, LeavesEveryNameOldOrNewAndTheNextCommandCleansUp) {
    const std::string root = Temp.File("run");
    Prepare(root);
    const TRecordedRun run = RecordCrashStates(root, Road(Case().Args), TestSeed());
    ASSERT_EQ(run.Problem, "");
    ASSERT_EQ(run.Status, 0);
    ASSERT_GT(run.CrashStates.size(), 1U);
    // What the command told done by its exit is on the disk: a cut after it may bring back
    // only temporaries that it removed.
    for (const TFolderState& state : run.ExitStates) {
        EXPECT_TRUE(WithoutTemporaries(state) == WithoutTemporaries(run.After))
            << "a cut after the exit leaves" << Describe(state) << "\ninstead of"
            << Describe(run.After);
    }
    std::set<std::string> paths;
    for (const TFolderState* state : {&run.Before, &run.After}) {
        for (const auto& [path, content] : state->Files) {
            paths.insert(path);
        }
    }
    const std::string backup = Case().Changed + ".bak";
    const auto old = run.Before.Files.find(Case().Changed);
    int index = 0;
    for (const TFolderState& state : run.CrashStates) {
        SCOPED_TRACE("state " + std::to_string(index++) + ":" + Describe(state));
        for (const auto& [path, content] : state.Files) {
            if (!IsTemporary(path)) {
                EXPECT_TRUE(paths.count(path) != 0) << path << " was never written";
            }
        }
        for (const std::string& path : paths) {
            const auto now = state.Files.find(path);
            const auto before = run.Before.Files.find(path);
            const auto after = run.After.Files.find(path);
            const bool asBefore = now == state.Files.end() ? before == run.Before.Files.end()
                                                           : before != run.Before.Files.end() &&
                                                                 before->second == now->second;
            const bool asAfter = now == state.Files.end() ? after == run.After.Files.end()
                                                          : after != run.After.Files.end() &&
                                                                after->second == now->second;
            EXPECT_TRUE(asBefore || asAfter) << path << " is neither as before nor as after";
        }
        // The archive that was replaced keeps a name: the backup's, or the backup's link that
        // the next change puts in its place.
        if (Case().KeepsBackup && old != run.Before.Files.end()) {
            const auto now = state.Files.find(Case().Changed);
            if (now != state.Files.end() && now->second != old->second) {
                bool kept = false;
                for (const auto& [path, content] : state.Files) {
                    kept = kept || ((path == backup || path.rfind(backup + ".qvnew-", 0) == 0) &&
                                    content == old->second);
                }
                EXPECT_TRUE(kept) << "the replaced archive has no name";
            }
        }
        // What the next command finds that it may clean up: the names; the content only of the
        // files that are not temporary.
        std::string found;
        for (const auto& [path, content] : state.Files) {
            found += path + '\n';
            if (!IsTemporary(path)) {
                found.append(content.begin(), content.end());
            }
        }
        for (const std::string& folder : state.Folders) {
            found += folder + "/\n";
        }
        if (!Cleaned.insert(found).second) {
            continue;
        }
        const std::string cut = Temp.File("cut");
        WriteFolderState(cut, state);
        EXPECT_EQ(RunQvaggIn(cut, Road(Case().Next)), 0);
        const TFolderState next = ReadFolderState(cut);
        for (const auto& [path, content] : next.Files) {
            EXPECT_FALSE(IsTemporary(path)) << path << " is left after the next command";
        }
        for (const std::string& folder : next.Folders) {
            EXPECT_FALSE(IsTemporary(folder)) << folder << " is left after the next command";
        }
        if (Case().KeepsBackup) {
            // The next command is a change too: its backup is the archive it found.
            EXPECT_TRUE(ContentOf(next, backup) == ContentOf(state, Case().Changed))
                << "the next command's backup is not the archive it replaced";
            CheckUndo(run, state);
        }
    }
    RecordProperty("crash_states", static_cast<int>(run.CrashStates.size()));
}

INSTANTIATE_TEST_SUITE_P(Commands, PowerCut,
                         ::testing::Combine(::testing::ValuesIn(Cases()),
                                            ::testing::ValuesIn(BothRoads)),
                         [](const auto& info) {
                             return std::get<0>(info.param).Name + "_" +
                                    NameOf(std::get<1>(info.param));
                         });

} // namespace
} // namespace qvtest
