// Extraction of the selected AGG-list lines: only those, in list order, with the event log of
// each, and one file that cannot be created keeping none of the others from being written.
#include "tests/archive/ArchiveTestKit.h"

#include <filesystem>

namespace qvtest {
namespace {

namespace fs = std::filesystem;

class Extraction : public TArchiveTest {
protected:
    void SetUp() override {
        for (std::size_t i = 0; i < Names.size(); ++i) {
            Contents.push_back(PatternBytes(Sizes[i], static_cast<unsigned>(i + 1)));
            Builder.Add(Names[i], Contents[i]);
        }
        Builder.WriteTo(ArchivePath());
        ASSERT_TRUE(Archive.OpenArchive(ArchivePath()));
        Out = Temp.Prefix() + "out/";
        fs::create_directory(Out);
    }

    bool ExtractLines(std::initializer_list<int> lines) {
        for (int line : lines) {
            Lines.SetSelected(line, true);
        }
        return Archive.OpenAndExtractSelected(Out);
    }

    const std::vector<std::string> Names = {"a.wav", "bb.wav", "empty.wav", "d.wav"};
    const std::vector<std::size_t> Sizes = {100, 20000, 0, 9000};
    std::vector<TBytes> Contents;
    TArchiveBuilder Builder;
    std::string Out;
};

TEST_F(Extraction, NothingSelectedCreatesNothingAndLogsNothing) {
    EXPECT_TRUE(ExtractLines({}));
    EXPECT_TRUE(FilesUnder(Out).empty());
    EXPECT_TRUE(Log.Lines.empty());
    EXPECT_TRUE(Box.Texts.empty());
}

// Only the selected lines, in list order whatever the order of selection; a file of the same
// name is overwritten; an entry of 0 bytes gives an empty file.
TEST_F(Extraction, WritesTheSelectedEntriesInListOrder) {
    WriteBytes(Out + "empty.wav", PatternBytes(77));
    EXPECT_TRUE(ExtractLines({3, 2, 0}));
    EXPECT_EQ(FilesUnder(Out), (std::set<std::string>{"a.wav", "d.wav", "empty.wav"}));
    EXPECT_TRUE(FileHolds(Out + "a.wav", Contents[0]));
    EXPECT_TRUE(FileHolds(Out + "empty.wav", {}));
    EXPECT_TRUE(FileHolds(Out + "d.wav", Contents[3]));
    const std::vector<std::string> log = {"Creating a.wav", "Done",           "Creating empty.wav",
                                          "Done",           "Creating d.wav", "Done"};
    EXPECT_EQ(Log.Lines, log);
    EXPECT_TRUE(Box.Texts.empty());
    EXPECT_EQ(Lines.Selected(1), false) << "the selection stays as it was";
    EXPECT_EQ(Lines.Selected(2), true);
}

// An extraction that was killed leaves its temporary files; the next extraction into that
// folder removes those of every entry of the archive, whichever lines it extracts. Only files
// that bear the program's mark go: not another name's, not a user's name that looks alike, not
// a second name of another file.
TEST_F(Extraction, RemovesWhatAKilledExtractionLeftOfTheArchivesEntries) {
    const std::vector<std::string> stale = {"a.wav.qvnew-5-6-7", "bb.wav.qvnew-5-6-7",
                                            "d.wav.qvnew-123456-0-15"};
    for (const std::string& name : stale) {
        WriteBytes(Out + name, {'s'});
    }
    const std::set<std::string> kept = {"other.wav.qvnew-5-6-7", "bb.wav.qvnew-notes",
                                        "bb.wav.qvnew-1-2",      "d.wav.qvnew-1-2-3x",
                                        "link.wav.qvnew-1-2-3",  "mine.wav"};
    for (const std::string& name : kept) {
        WriteBytes(Out + name, {'u'});
    }
    fs::remove(Out + "link.wav.qvnew-1-2-3");
    fs::create_hard_link(Out + "mine.wav", Out + "link.wav.qvnew-1-2-3");
    fs::rename(Out + "link.wav.qvnew-1-2-3", Out + "a.wav.qvnew-9-9-9");
    std::set<std::string> expected = kept;
    expected.erase("link.wav.qvnew-1-2-3");
    expected.insert({"a.wav.qvnew-9-9-9", "a.wav"});

    EXPECT_TRUE(ExtractLines({0}));

    EXPECT_EQ(FilesUnder(Out), expected);
    EXPECT_TRUE(FileHolds(Out + "a.wav", Contents[0]));
}

// A folder of the entry's name stands where its file would go.
TEST_F(Extraction, FileThatCannotBeCreatedDoesNotStopTheFollowingLines) {
    fs::create_directory(Out + "a.wav");
    fs::create_directory(Out + "empty.wav");
    EXPECT_FALSE(ExtractLines({0, 1, 2, 3}));
    EXPECT_EQ(Box.Texts,
              (std::vector<std::string>{"Unable to create a.wav", "Unable to create empty.wav"}));
    const std::vector<std::string> log = {"Creating bb.wav", "Done", "Creating d.wav", "Done"};
    EXPECT_EQ(Log.Lines, log);
    EXPECT_TRUE(FileHolds(Out + "bb.wav", Contents[1]));
    EXPECT_TRUE(FileHolds(Out + "d.wav", Contents[3]));
    EXPECT_EQ(FilesUnder(Out), (std::set<std::string>{"a.wav", "bb.wav", "d.wav", "empty.wav"}));
}

// The Extract command writes into the archive's own folder; an entry that bears the archive's
// own name is not written over the archive it is read from.
TEST_F(Extraction, IntoTheArchivesFolderNeverOverTheArchive) {
    TArchiveBuilder builder;
    builder.Add("sounds.agg", PatternBytes(40, 5));
    builder.Add("a.wav", Contents[0]);
    const TBytes bytes = builder.WriteTo(ArchivePath()).Bytes;
    ASSERT_TRUE(Archive.OpenArchive(ArchivePath()));
    Lines.SetSelected(0, true);
    Lines.SetSelected(1, true);

    EXPECT_FALSE(Archive.ExtractToArchiveFolder());

    EXPECT_EQ(Box.Texts, std::vector<std::string>{"Unable to create sounds.agg"});
    EXPECT_TRUE(SameBytes(ReadBytes(ArchivePath()), bytes));
    EXPECT_TRUE(FileHolds(Temp.File("a.wav"), Contents[0]));
    EXPECT_EQ(Log.Lines, (std::vector<std::string>{"Creating a.wav", "Done"}));
}

TEST_F(Extraction, ArchiveGoneBeforeTheExtractCommand) {
    Lines.SetSelected(0, true);
    fs::remove(ArchivePath());
    EXPECT_FALSE(Archive.ExtractToArchiveFolder());
    ASSERT_EQ(Box.Texts.size(), 1u);
    EXPECT_NE(Box.Texts[0].find(ArchivePath()), std::string::npos) << Box.Texts[0];
    EXPECT_FALSE(fs::exists(Temp.File("a.wav")));
    EXPECT_TRUE(Log.Lines.empty());
}

} // namespace
} // namespace qvtest
