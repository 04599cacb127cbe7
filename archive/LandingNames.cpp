#include "archive/LandingNames.h"

#include "platform/Folders.h"
#include "platform/SystemNames.h"

namespace qv {

namespace {

// The keys that more than one selected line has.
template <typename TKey>
std::unordered_set<std::string> DoubleKeys(const TAggLines& lines, int count, TKey key) {
    std::unordered_set<std::string> seen;
    std::unordered_set<std::string> doubles;
    for (int i = 0; i < count; ++i) {
        if (lines.Selected(i) && !seen.insert(key(lines.Text(i))).second) {
            doubles.insert(key(lines.Text(i)));
        }
    }
    return doubles;
}

} // namespace

TLandingNames::TLandingNames(const TAggLines& lines, int count, const std::string& folder) {
    Doubles = DoubleKeys(lines, count, [](const std::string& name) { return name; });
    std::unordered_set<std::string> folded = DoubleKeys(lines, count, FoldedFileName);
    // More names share a folded key than an exact one: only then does the folder count.
    std::unordered_set<std::string> exactFolded;
    for (const std::string& name : Doubles) {
        exactFolded.insert(FoldedFileName(name));
    }
    if (folded.size() > exactFolded.size() && !FolderTellsCase(folder)) {
        FoldCase = true;
        Doubles = std::move(folded);
    }
}

std::string TLandingNames::KeyOf(const std::string& name) const {
    return FoldCase ? FoldedFileName(name) : name;
}

bool TLandingNames::Shared(const std::string& name) const {
    return Doubles.count(KeyOf(name)) != 0;
}

} // namespace qv
