// Remove, rename, create and undo on the engine itself, on both roads, and a cancel that comes
// while an entry's content is being copied into the new archive.
#include "tests/workflows/EditHarness.h"

#include "platform/Backup.h"

#include <algorithm>
#include <ostream>

namespace qvtest {
namespace {

namespace fs = std::filesystem;

// What the table of an archive holds that a command may not change: name, data, time stamp.
struct TKept {
    std::string Name;
    std::size_t Size;
    std::int32_t TimeStamp;
    bool operator==(const TKept&) const = default;
};

std::ostream& operator<<(std::ostream& out, const TKept& k) {
    return out << k.Name << "/" << k.Size << "/" << k.TimeStamp;
}

std::vector<TKept> Kept(const std::string& path) {
    std::vector<TKept> kept;
    for (const TStoredEntry& e : ReadArchive(path)) {
        kept.push_back({e.Name, e.Content.size(), e.Record.TimeStamp});
    }
    return kept;
}

const TKept A{"a.wav", 1500, 100};
const TKept B{"b.wav", 300, 200};
const TKept C{"c.wav", 9100, 300};

class EngineCommands : public TEditHarness, public ::testing::TestWithParam<bool> {
protected:
    EngineCommands() {
        Open(ThreeEntries());
        Session.Road = GetParam() ? qv::ERoad::WorkFolder : qv::ERoad::Direct;
        Archive.KeepBackup = true;
    }
    // The command left nothing behind: no work folder, no temporary file.
    void ExpectNothingLeft() {
        EXPECT_FALSE(Exists(WorkFolder()));
        for (const fs::directory_entry& entry : fs::directory_iterator(Temp.Path())) {
            const std::string name = entry.path().filename().string();
            EXPECT_TRUE(name == "sounds.agg" || name == "sounds.agg.bak" || name == "wav") << name;
        }
    }
};

TEST_P(EngineCommands, RemoveTakesTheNamedEntriesOnly) {
    EXPECT_FALSE(Session.RemoveEntries({"b.wav", "x.wav"}));
    EXPECT_EQ(Box.Texts, TStrings{"x.wav is not found in agg file"});
    EXPECT_EQ(Kept(ArchivePath), (std::vector<TKept>{A, C}));
    EXPECT_EQ(AggTexts(), (TStrings{"a.wav", "c.wav"}));
    EXPECT_EQ(Kept(ArchivePath + ".bak"), (std::vector<TKept>{A, B, C}));
    ExpectNothingLeft();

    Box.Texts.clear();
    EXPECT_FALSE(Session.RemoveEntries({}));
    EXPECT_EQ(Box.Texts, TStrings{"No entries to remove are selected."});
}

TEST_P(EngineCommands, RemoveAtAPlaceChecksTheName) {
    EXPECT_FALSE(Session.RemoveEntriesAt({{0, "b.wav"}}));
    EXPECT_EQ(Box.Texts, TStrings{"b.wav is not entry 1"});
    EXPECT_EQ(Kept(ArchivePath), (std::vector<TKept>{A, B, C}));
    Box.Texts.clear();
    EXPECT_TRUE(Session.RemoveEntriesAt({{2, "c.wav"}, {0, "a.wav"}}));
    EXPECT_EQ(Box.Texts, TStrings{});
    EXPECT_EQ(Kept(ArchivePath), (std::vector<TKept>{B}));
    ExpectNothingLeft();
}

TEST_P(EngineCommands, RenameKeepsPlaceDataAndTimeStamp) {
    EXPECT_TRUE(Session.RenameEntry("b.wav", "B2.wav"));
    EXPECT_EQ(Kept(ArchivePath), (std::vector<TKept>{A, {"B2.wav", 300, 200}, C}));
    EXPECT_EQ(AggTexts(), (TStrings{"a.wav", "B2.wav", "c.wav"}));
    ExpectNothingLeft();

    // Refused without a change: a name another entry has (case ignored), a bad name, an entry
    // that is not there, a place that holds another name.
    const TBytes before = ReadBytes(ArchivePath);
    EXPECT_FALSE(Session.RenameEntry("a.wav", "C.WAV"));
    EXPECT_FALSE(Session.RenameEntry("a.wav", "../up.wav"));
    EXPECT_FALSE(Session.RenameEntry("x.wav", "y.wav"));
    EXPECT_FALSE(Session.RenameEntryAt({0, "c.wav"}, "y.wav"));
    EXPECT_EQ(Box.Texts, (TStrings{"C.WAV is already in agg file", "Unsafe entry name ../up.wav",
                                   "x.wav is not found in agg file", "c.wav is not entry 1"}));
    EXPECT_EQ(ReadBytes(ArchivePath), before);
}

TEST_P(EngineCommands, CreateWritesTheSelectedWavsInNameOrder) {
    ListWavs({Wav("b.wav", PatternBytes(40, 7)), Wav("A.wav", PatternBytes(50, 8))});
    Session.Clock = [] { return std::time_t{1700000000}; };
    const std::string path = Temp.File("new.agg");
    ASSERT_TRUE(Session.CreateArchive(path, &Archive, false))
        << ::testing::PrintToString(Box.Texts);
    EXPECT_EQ(Archive.AggFileName, path);
    EXPECT_EQ(Kept(path),
              (std::vector<TKept>{{"A.wav", 50, 1700000000}, {"b.wav", 40, 1700000000}}));
    EXPECT_FALSE(fs::exists(path + ".bak"));

    // A file that stands there is replaced only when asked.
    EXPECT_FALSE(Session.CreateArchive(path, nullptr, false));
    EXPECT_EQ(Box.Texts, TStrings{"File exists " + path});
    ASSERT_TRUE(Session.CreateArchive(path, nullptr, true));
    EXPECT_EQ(Kept(path).size(), 2u);
    EXPECT_TRUE(fs::exists(path + ".bak"));
}

TEST_P(EngineCommands, UndoPutsTheBackupBackAndRedoes) {
    EXPECT_FALSE(Session.UndoLastChange());
    EXPECT_EQ(Box.Texts, TStrings{"No backup " + ArchivePath + ".bak"});
    Box.Texts.clear();
    ASSERT_TRUE(Session.RemoveEntries({"a.wav"}));
    ASSERT_TRUE(Session.UndoLastChange());
    EXPECT_EQ(Kept(ArchivePath), (std::vector<TKept>{A, B, C}));
    EXPECT_EQ(AggTexts(), (TStrings{"a.wav", "b.wav", "c.wav"}));
    ASSERT_TRUE(Session.UndoLastChange());
    EXPECT_EQ(Kept(ArchivePath), (std::vector<TKept>{B, C}));

    // A file at the backup's name that no change of this program left is not put in place.
    WriteBytes(ArchivePath + ".bak", PatternBytes(5));
    EXPECT_FALSE(Session.UndoLastChange());
    EXPECT_EQ(Box.Texts, TStrings{"Not a backup " + ArchivePath + ".bak"});
    EXPECT_EQ(Kept(ArchivePath), (std::vector<TKept>{B, C}));
}

// A cancel while an entry's content goes into the new archive stops that copy: the log has no
// "Done" after the entry's line, and the archive is as it was.
TEST_P(EngineCommands, CancelWhileAnEntryIsCopiedStopsTheCopy) {
    struct TStep {
        const char* DirectLine; // the line before the copy; through the work folder "Packing "
        const char* Name;
        std::function<bool(TEditHarness&)> Run;
    };
    const TStep steps[] = {
        {"Packing c.wav", "c.wav", [](TEditHarness& h) { return h.Session.RepackArchive(); }},
        {"Replacing c.wav", "c.wav",
         [](TEditHarness& h) {
             h.ListWavs({h.Wav("c.wav", PatternBytes(700000, 9))});
             return h.Session.Replace();
         }},
        {"Adding d.wav", "d.wav",
         [](TEditHarness& h) {
             h.ListWavs({h.Wav("d.wav", PatternBytes(700000, 9))});
             return h.Session.Add();
         }},
    };
    for (const TStep& step : steps) {
        const std::string line = GetParam() ? "Packing " + std::string(step.Name) : step.DirectLine;
        TEditHarness h;
        TArchiveBuilder builder = ThreeEntries();
        builder.Entries[2].Content = PatternBytes(700000, 3);
        const TBytes before = h.Open(builder).Bytes;
        h.Session.Road = GetParam() ? qv::ERoad::WorkFolder : qv::ERoad::Direct;
        qv::TCancelFlag cancel;
        h.Archive.SetCancelFlag(&cancel);
        h.Log.OnLine = [&](const std::string& logged) {
            if (logged == line) {
                cancel.Request();
            }
        };
        EXPECT_FALSE(step.Run(h)) << line;
        const auto at = std::find(h.Log.Lines.rbegin(), h.Log.Lines.rend(), line);
        ASSERT_NE(at, h.Log.Lines.rend()) << line;
        EXPECT_EQ(TStrings(at.base(), h.Log.Lines.end()), TStrings{"Cancelled"}) << line;
        EXPECT_EQ(ReadBytes(h.ArchivePath), before) << line;
        EXPECT_FALSE(Exists(h.WorkFolder())) << line;
    }
}

INSTANTIATE_TEST_SUITE_P(BothRoads, EngineCommands, ::testing::Bool(), [](const auto& test) {
    return std::string(test.param ? "WorkFolder" : "Direct");
});

} // namespace
} // namespace qvtest
