// Names looked up by hash instead of one by one: the first place of each name, byte for byte,
// and the names as a file system that ignores case folds them. Serves the lookups of a command
// over lists that do not change while it runs, so that M names among N cost M + N, not M x N.
#pragma once

#include <string>
#include <unordered_map>
#include <unordered_set>

namespace qv {

// Case folding as a file system that ignores case applies it to these names.
std::string FoldCase(std::string name);

class TNameIndex {
public:
    // Keeps the first place of each name.
    void Add(const std::string& name, int place);
    void Clear();
    bool Built() const { return IsBuilt; }
    void SetBuilt() { IsBuilt = true; }

    // The first place of name; -1 when it is not there.
    int Find(const std::string& name) const;
    // A name equal to name when case is ignored is there.
    bool HoldsFolded(const std::string& name) const;

private:
    std::unordered_map<std::string, int> Places;
    std::unordered_set<std::string> Folded;
    bool IsBuilt = false;
};

} // namespace qv
