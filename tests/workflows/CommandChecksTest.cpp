// What both edit commands check before they touch anything, and how they use the work folder.
#include "tests/workflows/EditHarness.h"

#include "platform/Folders.h"

#include <algorithm>
#include <filesystem>
#include <ostream>

namespace qvtest {
namespace {

namespace fs = std::filesystem;

struct TCommand {
    const char* Name;
    bool (qv::TEditSession::*Run)();
    const char* NoArchive;
    const char* NoWav;
    const char* EditVerb; // event-log verb of the edit step
};

const TCommand Commands[] = {
    {"Replace", &qv::TEditSession::Replace, "No .agg file has been selected.",
     "No .wav replacements selcted.", "Replacing "},
    {"Add", &qv::TEditSession::Add, "No .agg file is selected.",
     "No .wav files to add are selcted.", "Adding "},
};

void PrintTo(const TCommand& command, std::ostream* out) {
    *out << command.Name;
}

class CommandChecks : public ::testing::TestWithParam<TCommand>, public TEditHarness {
protected:
    bool Run() { return (Session.*GetParam().Run)(); }

    // A WAV list with one file that either command would take: a.wav replaces, d.wav adds.
    std::string ListOneWav() {
        const std::string name = std::string(GetParam().Name) == "Replace" ? "a.wav" : "d.wav";
        ListWavs({Wav(name, PatternBytes(700, 9))});
        return name;
    }

    bool SawEditStep() const {
        const std::string verb = GetParam().EditVerb;
        return std::any_of(Log.Lines.begin(), Log.Lines.end(),
                           [&](const std::string& l) { return l.rfind(verb, 0) == 0; });
    }
};

TEST_P(CommandChecks, WithoutArchiveOnlyShowsItsMessage) {
    ListOneWav();
    EXPECT_FALSE(Run());
    EXPECT_EQ(Box.Texts, TStrings{GetParam().NoArchive});
    EXPECT_EQ(Log.Lines, TStrings{});
    EXPECT_FALSE(Exists(WorkFolder()));
}

TEST_P(CommandChecks, WithoutSelectedWavKeepsTheAggSelection) {
    const TBytes before = Open(ThreeEntries()).Bytes;
    Session.AddWavFiles({Wav("a.wav", PatternBytes(10, 9))}); // listed, not selected
    AggLines.SetSelected(1, true);

    EXPECT_FALSE(Run());
    EXPECT_EQ(Box.Texts, TStrings{GetParam().NoWav});
    EXPECT_EQ(AggSelection(), (std::vector<bool>{false, true, false}));
    EXPECT_EQ(Log.Lines, TStrings{});
    EXPECT_FALSE(Exists(WorkFolder()));
    EXPECT_EQ(ReadBytes(ArchivePath), before);
}

// Another program wrote the archive after it was loaded: the stale table must not overwrite it.
TEST_P(CommandChecks, ArchiveChangedOnDiskIsNotRewritten) {
    Open(ThreeEntries());
    TArchiveBuilder other;
    other.Add("z.wav", PatternBytes(4321, 7));
    const TBytes theirs = other.WriteTo(ArchivePath).Bytes;
    ListOneWav();

    EXPECT_FALSE(Run());
    EXPECT_EQ(Box.Texts, TStrings{"Archive changed on disk " + ArchivePath});
    EXPECT_EQ(Log.Lines, TStrings{});
    EXPECT_FALSE(Exists(WorkFolder()));
    EXPECT_EQ(ReadBytes(ArchivePath), theirs);

    // Opening it again loads what the other program wrote.
    ASSERT_TRUE(Archive.OpenArchive(ArchivePath));
    EXPECT_EQ(AggTexts(), TStrings{"z.wav"});
}

// Two entries of one name would share one work file, and one would get the other's data.
TEST_P(CommandChecks, EntriesSharingAWorkFileStopTheCommand) {
    TArchiveBuilder builder;
    builder.Add("a.wav", PatternBytes(100, 1));
    builder.Add("q.wav", PatternBytes(100, 2));
    builder.Add("a.wav", PatternBytes(200, 3));
    const TBytes before = Open(builder).Bytes;
    ListOneWav();

    EXPECT_FALSE(Run());
    EXPECT_EQ(Box.Texts, TStrings{"Duplicate entry a.wav"});
    EXPECT_EQ(Log.Lines, TStrings{});
    EXPECT_FALSE(Exists(WorkFolder()));
    EXPECT_EQ(ReadBytes(ArchivePath), before);
}

// Names equal but for case share a work file only where the file system ignores case.
TEST_P(CommandChecks, NamesEqualButForCaseFollowTheFileSystem) {
    TArchiveBuilder builder;
    builder.Add("a.wav", PatternBytes(100, 1));
    builder.Add("A.wav", PatternBytes(200, 2));
    const TBytes before = Open(builder).Bytes;
    const std::string listed = ListOneWav();
    const bool run = Run();

    if (qv::FolderTellsCase(Temp.Path().string())) {
        EXPECT_TRUE(run);
        EXPECT_EQ(Box.Texts, TStrings{});
        const auto entries = ReadArchive(ArchivePath);
        ASSERT_EQ(entries.size(), listed == "a.wav" ? 2u : 3u);
        EXPECT_EQ(ContentOf(entries, listed), PatternBytes(700, 9));
        EXPECT_EQ(ContentOf(entries, "A.wav"), PatternBytes(200, 2));
    } else {
        EXPECT_FALSE(run);
        EXPECT_EQ(Box.Texts, TStrings{"Duplicate entry A.wav"});
        EXPECT_EQ(ReadBytes(ArchivePath), before);
    }
}

TEST_P(CommandChecks, ArchiveWithDamagedEntryIsNotRewritten) {
    TArchiveBuilder builder = ThreeEntries();
    builder.Entries[1].DataOffset = 1 << 20; // beyond the end of the file
    const TBytes before = Open(builder).Bytes;
    Box.Texts.clear();
    ListOneWav();

    EXPECT_FALSE(Run());
    EXPECT_EQ(Box.Texts, TStrings{"Damaged entry b.wav"});
    EXPECT_EQ(Log.Lines, TStrings{});
    EXPECT_EQ(ReadBytes(ArchivePath), before);
}

TEST_P(CommandChecks, WorkFolderThatCannotBeMadeEndsTheCommand) {
    const TBytes before = Open(ThreeEntries()).Bytes;
    ListOneWav();
    WriteBytes(WorkFolder(), {1, 2, 3}); // a file where the folder would go

    EXPECT_FALSE(Run());
    EXPECT_EQ(Box.Texts, TStrings{"Cannot create " + WorkFolder()});
    EXPECT_EQ(AggSelection(), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(ReadBytes(ArchivePath), before);
}

TEST_P(CommandChecks, ExistingWorkFolderIsUsedAndKeepsForeignFiles) {
    Open(ThreeEntries());
    ListOneWav();
    fs::create_directory(WorkFolder());
    WriteBytes(qv::FolderPrefix(WorkFolder()) + "notes.txt", {7});

    EXPECT_TRUE(Run());
    EXPECT_EQ(Box.Texts, TStrings{});
    // Only the foreign file is left, so the folder stays.
    TStrings left;
    for (const auto& item : fs::directory_iterator(WorkFolder())) {
        left.push_back(item.path().filename().string());
    }
    EXPECT_EQ(left, TStrings{"notes.txt"});
}

// A work file that the extraction could not write would make the rebuild drop or damage an
// entry: the command stops, the archive stays, and the work files it made are gone again.
TEST_P(CommandChecks, IncompleteExtractionStopsBeforeTheRebuild) {
    const TBytes before = Open(ThreeEntries()).Bytes;
    ListOneWav();
    fs::create_directory(WorkFolder());
    const std::string stale = qv::FolderPrefix(WorkFolder()) + "b.wav";
    WriteBytes(stale, {1, 2, 3});
    fs::permissions(stale, fs::perms::owner_read);

    EXPECT_FALSE(Run());
    EXPECT_EQ(Box.Texts, TStrings{"Unable to create b.wav"});
    EXPECT_FALSE(SawEditStep());
    EXPECT_EQ(ReadBytes(ArchivePath), before);
    EXPECT_FALSE(Exists(qv::FolderPrefix(WorkFolder()) + "a.wav"));
    EXPECT_FALSE(Exists(qv::FolderPrefix(WorkFolder()) + "c.wav"));
    EXPECT_EQ(ReadBytes(stale), (TBytes{1, 2, 3}));
    EXPECT_EQ(Archive.EntCount(), 3);
}

// The extraction writes the work folder over: a WAV file kept there (listed before the archive
// was opened from the folder above) is refused before anything is touched.
TEST_P(CommandChecks, WavFileInTheWorkFolderIsRefused) {
    const TBytes before = Open(ThreeEntries()).Bytes;
    const std::string name = std::string(GetParam().Name) == "Replace" ? "a.wav" : "d.wav";
    const std::string kept = Wav(name, PatternBytes(700, 9), "QVtmp");
    ListWavs({kept});
    Session.DirPart = qv::FolderOf(ArchivePath);

    EXPECT_FALSE(Run());
    EXPECT_EQ(Box.Texts, TStrings{"WAV file in the work folder " + kept});
    EXPECT_EQ(Log.Lines, TStrings{});
    EXPECT_EQ(ReadBytes(kept), PatternBytes(700, 9));
    EXPECT_EQ(ReadBytes(ArchivePath), before);
}

INSTANTIATE_TEST_SUITE_P(BothCommands, CommandChecks, ::testing::ValuesIn(Commands),
                         [](const auto& test) { return std::string(test.param.Name); });

} // namespace
} // namespace qvtest

namespace qvtest {
namespace {

// The session holds the archive's lock for each command, never while it sits idle with the
// archive open: another run takes it freely then, and a command that meets it refuses with
// nothing done, and lets go of it again at its end.
TEST_P(CommandChecks, LockIsHeldPerCommandOnly) {
    const TBytes before = Open(ThreeEntries()).Bytes;
    ListOneWav();
    {
        qv::TArchiveLock other;
        ASSERT_EQ(other.Acquire(ArchivePath, qv::ELockMode::Exclusive), qv::ELockResult::Locked);
        EXPECT_FALSE(Run());
        EXPECT_EQ(Box.Texts, TStrings{"Archive in use " + ArchivePath});
        EXPECT_EQ(Log.Lines, TStrings{});
        EXPECT_EQ(ReadBytes(ArchivePath), before);
        EXPECT_FALSE(Exists(WorkFolder()));
    }
    Box.Texts.clear();
    EXPECT_TRUE(Run());
    EXPECT_EQ(Box.Texts, TStrings{});
    qv::TArchiveLock after;
    EXPECT_EQ(after.Acquire(ArchivePath, qv::ELockMode::Exclusive), qv::ELockResult::Locked);
}

} // namespace
} // namespace qvtest
