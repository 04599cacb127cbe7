// Archives whose header or directory is damaged: the load stops with one message naming the
// archive, and no part of it (nor of the archive loaded before) stays loaded. Archives with one
// damaged entry load, and the load names it.
#include "tests/archive/ArchiveTestKit.h"
#include "tests/support/MalformedArchives.h"

namespace qvtest {
namespace {

class MalformedArchive : public TArchiveTest,
                         public ::testing::WithParamInterface<TMalformedArchive> {};

TEST_P(MalformedArchive, StopsWithAMessageAndLeavesNoArchiveLoaded) {
    // An archive loaded before shows that nothing of it survives either.
    TArchiveBuilder before = PlainTwoEntries();
    before.Add("before.wav", PatternBytes(9));
    before.WriteTo(Temp.File("before.agg"));
    ASSERT_TRUE(Archive.OpenArchive(Temp.File("before.agg")));

    const TBytes bytes = GetParam().Make();
    WriteBytes(ArchivePath(), bytes);
    EXPECT_FALSE(Archive.OpenArchive(ArchivePath()));

    EXPECT_EQ(Box.Texts, std::vector<std::string>{"Damaged agg file " + ArchivePath()});
    EXPECT_TRUE(Log.Lines.empty());
    EXPECT_FALSE(Archive.IsLoaded());
    EXPECT_EQ(Lines.Count(), 0);
    EXPECT_TRUE(Archive.EntArray.empty());
    EXPECT_EQ(Archive.EntCount(), 0);
    EXPECT_TRUE(SameBytes(ReadBytes(ArchivePath()), bytes)) << "the archive is only read";
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedArchive, ::testing::ValuesIn(MalformedDirectories()),
                         [](const auto& test) { return test.param.Name; });

// An archive with one damaged or unsafe entry loads with every name; the load names the entry,
// which no command then extracts or rewrites.
class MalformedEntry : public TArchiveTest,
                       public ::testing::WithParamInterface<TMalformedArchive> {};

TEST_P(MalformedEntry, LoadsAndNamesTheEntry) {
    const TBytes bytes = GetParam().Make();
    ASSERT_TRUE(OpenBytes(bytes));
    EXPECT_EQ(Box.Texts, std::vector<std::string>{GetParam().EntryMessage});
    EXPECT_TRUE(Log.Lines.empty());
    EXPECT_EQ(Lines.Count(), 2);
    EXPECT_EQ(Archive.RewriteBlocker(), GetParam().EntryMessage);
    EXPECT_TRUE(SameBytes(ReadBytes(ArchivePath()), bytes)) << "the archive is only read";
}

INSTANTIATE_TEST_SUITE_P(Cases, MalformedEntry, ::testing::ValuesIn(MalformedEntries()),
                         [](const auto& test) { return test.param.Name; });

// The largest name (79 characters, NameLen 80) is no damage: the limit is one past it.
using NameLimit = TArchiveTest;

TEST_F(NameLimit, NameOfSeventyNineCharactersLoads) {
    TArchiveBuilder builder = PlainTwoEntries();
    builder.Add(std::string(79, 'n'), PatternBytes(3));
    ASSERT_TRUE(OpenBytes(builder.Build().Bytes));
    EXPECT_TRUE(Box.Texts.empty());
    EXPECT_EQ(Lines.Text(2), std::string(79, 'n'));
}

} // namespace
} // namespace qvtest
