// The insertion pass that moves new slots into name order among the old ones.
#include "tests/workflows/EditHarness.h"

#include "platform/NameOrder.h"

#include <algorithm>
#include <cstddef>
#include <ostream>
#include <random>
#include <utility>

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

// The add's merge as an insertion pass, one rotation per move: the slower, plainly right
// reference that the one-pass merge must agree with.
TStrings InsertionPass(TStrings names, std::size_t oldCount) {
    std::size_t start = 0;
    std::size_t limit = oldCount;
    for (std::size_t a = oldCount; a < names.size(); ++a) {
        for (std::size_t j = start; j < limit; ++j) {
            if (qv::CompareNames(names[a], names[j]) < 0) {
                std::rotate(names.begin() + static_cast<std::ptrdiff_t>(j),
                            names.begin() + static_cast<std::ptrdiff_t>(a),
                            names.begin() + static_cast<std::ptrdiff_t>(a) + 1);
                start = j;
                ++limit;
                break;
            }
        }
    }
    return names;
}

struct TDrawnCase {
    unsigned Seed;
    std::size_t Old;
    std::size_t New;
    bool Sorted; // old and new names each in name order, as the WAV list gives them
};

void PrintTo(const TDrawnCase& c, std::ostream* out) {
    *out << c.Seed << "/" << c.Old << "+" << c.New << (c.Sorted ? " sorted" : "");
}

class MergeAsInsertion : public ::testing::TestWithParam<TDrawnCase>, public TSlotTable {};

// Names from a small alphabet, so that equal names, names equal but for case and names that
// sort before, between and after the old ones all come up.
TEST_P(MergeAsInsertion, GivesTheOrderOfTheInsertionPass) {
    const TDrawnCase& c = GetParam();
    std::mt19937 random(c.Seed);
    const auto draw = [&](std::size_t count) {
        TStrings names;
        for (std::size_t i = 0; i < count; ++i) {
            std::string name;
            for (std::size_t k = 0, length = 1 + random() % 3; k < length; ++k) {
                name += "abcABC"[random() % 6];
            }
            names.push_back(name + ".wav");
        }
        if (c.Sorted) {
            std::stable_sort(names.begin(), names.end(), [](const auto& a, const auto& b) {
                return qv::CompareNames(a, b) < 0;
            });
        }
        return names;
    };
    const TStrings old = draw(c.Old);
    const TStrings added = draw(c.New);
    Fill(old);
    Fill(added);
    TStrings all = old;
    all.insert(all.end(), added.begin(), added.end());
    Session.MergeNewEntries(static_cast<int>(old.size()));
    EXPECT_EQ(TableNames(), InsertionPass(all, old.size()));
    // Each slot moved whole: its time stamp is its place before the merge.
    for (const qv::TOCArray& slot : Archive.EntArray) {
        EXPECT_EQ(all[static_cast<std::size_t>(slot.Record.TimeStamp)], slot.Name);
    }
}

std::vector<TDrawnCase> DrawnCases() {
    std::vector<TDrawnCase> cases;
    unsigned seed = 1;
    for (const auto& [old, added] : std::vector<std::pair<std::size_t, std::size_t>>{
             {0, 5}, {5, 0}, {1, 1}, {3, 8}, {12, 4}, {40, 40}, {200, 30}}) {
        for (const bool sorted : {true, false}) {
            for (int round = 0; round < 4; ++round) {
                cases.push_back({seed++, old, added, sorted});
            }
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Drawn, MergeAsInsertion, ::testing::ValuesIn(DrawnCases()));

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
