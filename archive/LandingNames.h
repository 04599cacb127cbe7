// The selected lines of an extraction that would land on one file: the same name twice, or, in
// a folder whose file system does not tell "a" from "A", names equal but for case. Neither of
// such lines is written: which one would be kept is nobody's guess.
#pragma once

#include "archive/AggLines.h"

#include <string>
#include <unordered_set>

namespace qv {

class TLandingNames {
public:
    // Of the first count lines of lines, for an extraction into folder. The file system is
    // only asked when two selected names are equal but for case.
    TLandingNames(const TAggLines& lines, int count, const std::string& folder);
    // True when name shares its file with another selected line.
    bool Shared(const std::string& name) const;

private:
    std::string KeyOf(const std::string& name) const;

    bool FoldCase = false;
    std::unordered_set<std::string> Doubles; // by KeyOf
};

} // namespace qv
