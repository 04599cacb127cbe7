// The name index answers every look-up as the names themselves do, whatever its quick refusal
// of names that cannot be there (by first byte and size) lets through or keeps out.
#include "workflows/NameIndex.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string Long130(130, 'x');
const std::string Long140(140, 'x');

struct TLookUp {
    std::string Name;
    int Place;   // Find's answer
    bool Folded; // HoldsFolded's answer
};

TEST(NameIndex, FindsWhatWasAddedAndNothingElse) {
    qv::TNameIndex index(/*folded=*/true);
    const std::vector<std::string> added = {"snd000001.wav", "Abc.wav", "", Long130, "abc.wav"};
    for (std::size_t i = 0; i < added.size(); ++i) {
        index.Add(added[i], static_cast<int>(i));
    }
    const std::vector<TLookUp> cases = {
        {"snd000001.wav", 0, true},
        {"snd000002.wav", -1, false}, // same first byte and size
        {"tnd000001.wav", -1, false}, // another first byte
        {"snd00001.wav", -1, false},  // another size
        {"SND000001.WAV", -1, true},  // equal but for case
        {"abc.wav", 4, true},
        {"ABC.wav", -1, true},
        {"", 2, true},
        {Long130, 3, true},
        {Long140, -1, false}, // a size counted with the long ones
        {std::string(130, 'X'), -1, true},
    };
    for (const TLookUp& c : cases) {
        SCOPED_TRACE(c.Name.substr(0, 20) + " (" + std::to_string(c.Name.size()) + ")");
        EXPECT_EQ(index.Find(c.Name), c.Place);
        EXPECT_EQ(index.HoldsFolded(c.Name), c.Folded);
    }
    EXPECT_EQ(index.FirstFoldedDouble(), 4);
    index.Clear();
    EXPECT_EQ(index.Find("snd000001.wav"), -1);
    EXPECT_FALSE(index.HoldsFolded("abc.wav"));
}

} // namespace
