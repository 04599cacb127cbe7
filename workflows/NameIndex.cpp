#include "workflows/NameIndex.h"

namespace qv {

std::string FoldCase(std::string name) {
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return name;
}

void TNameIndex::Add(const std::string& name, int place) {
    Places.emplace(name, place);
    Folded.insert(FoldCase(name));
}

void TNameIndex::Clear() {
    Places.clear();
    Folded.clear();
    IsBuilt = false;
}

int TNameIndex::Find(const std::string& name) const {
    const auto found = Places.find(name);
    return found == Places.end() ? -1 : found->second;
}

bool TNameIndex::HoldsFolded(const std::string& name) const {
    return Folded.count(FoldCase(name)) != 0;
}

} // namespace qv
