// The insertion pass that moves new slots into name order among the old ones.
#include "tests/workflows/EditHarness.h"

#include <ostream>

namespace qvtest {
namespace {

struct TPassCase {
    const char* Title;
    TStrings Old;
    TStrings New; // in the order they arrive
    TStrings Expected;
};

void PrintTo(const TPassCase& c, std::ostream* out) {
    *out << c.Title;
}

class TSlotTable : public TEditHarness {
protected:
    void Fill(const TStrings& names) {
        for (const std::string& name : names) {
            qv::TOCArray slot;
            slot.Name = name;
            slot.Record.NameLen = static_cast<std::int32_t>(name.size() + 1);
            slot.Record.TimeStamp = static_cast<std::int32_t>(Archive.EntArray.size());
            Archive.EntArray.push_back(slot);
        }
    }

    TStrings TableNames() const {
        TStrings names;
        for (const qv::TOCArray& slot : Archive.EntArray) {
            names.push_back(slot.Name);
        }
        return names;
    }
};

class MergePass : public ::testing::TestWithParam<TPassCase>, public TSlotTable {};
class MergeMove : public ::testing::Test, public TSlotTable {};

TEST_P(MergePass, GivesTheOrder) {
    const TPassCase& c = GetParam();
    Fill(c.Old);
    Fill(c.New);
    Session.MergeNewEntries(static_cast<int>(c.Old.size()));
    EXPECT_EQ(TableNames(), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MergePass,
    ::testing::Values(
        TPassCase{"Interleaved",
                  {"a.wav", "c.wav", "e.wav"},
                  {"b.wav", "d.wav", "f.wav"},
                  {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav", "f.wav"}},
        TPassCase{"IgnoringCase", {"a.wav", "c.wav"}, {"B.wav"}, {"a.wav", "B.wav", "c.wav"}},
        TPassCase{"EqualButForCaseGoesAfter",
                  {"a.wav", "b.wav", "c.wav"},
                  {"B.wav"},
                  {"a.wav", "b.wav", "B.wav", "c.wav"}},
        TPassCase{"AfterEveryOldNameKeepsArrivalOrder",
                  {"a.wav", "b.wav"},
                  {"z.wav", "y.wav"},
                  {"a.wav", "b.wav", "z.wav", "y.wav"}},
        // The pass never looks back before the place of the last move.
        TPassCase{"NamesOutOfOrderAreNotSorted",
                  {"a.wav", "c.wav", "e.wav"},
                  {"d.wav", "b.wav"},
                  {"a.wav", "c.wav", "b.wav", "d.wav", "e.wav"}},
        TPassCase{"NothingNew", {"b.wav", "a.wav"}, {}, {"b.wav", "a.wav"}}),
    [](const auto& test) { return std::string(test.param.Title); });

// A move carries the whole slot, not just its name.
TEST_F(MergeMove, MovedSlotKeepsEveryField) {
    Fill({"a.wav", "c.wav", "b.wav"});
    qv::TOCArray& moved = Archive.EntArray[2];
    moved.Record.DataSize = 1234;
    moved.Record.Reserved1 = 77;
    moved.RecordPos = 555;
    moved.DisplacedBytes[11] = 0xAB;
    Session.MergeNewEntries(2);

    const qv::TOCArray& b = Archive.EntArray[1];
    EXPECT_EQ(b.Name, "b.wav");
    EXPECT_EQ(b.Record.NameLen, 6);
    EXPECT_EQ(b.Record.DataSize, 1234u);
    EXPECT_EQ(b.Record.TimeStamp, 2);
    EXPECT_EQ(b.Record.Reserved1, 77u);
    EXPECT_EQ(b.RecordPos, 555);
    EXPECT_EQ(b.DisplacedBytes[11], 0xAB);
    EXPECT_EQ(Archive.EntArray[2].Name, "c.wav");
    EXPECT_EQ(Archive.EntArray[2].Record.TimeStamp, 1);
}

} // namespace
} // namespace qvtest
