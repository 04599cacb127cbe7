// Archives whose header or directory is damaged: the load stops with one message naming the
// archive, and no part of it (nor of the archive loaded before) stays loaded.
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
                         [](const auto& info) { return info.param.Name; });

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
