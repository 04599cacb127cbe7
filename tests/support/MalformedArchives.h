// Archives whose header or directory is damaged, each as its name and a maker of its bytes:
// the engine tests expect every load to refuse them, and the fuzz target starts from them.
#pragma once

#include "tests/support/ArchiveBuilder.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace qvtest {

struct TMalformedArchive {
    std::string Name;
    std::function<TBytes()> Make;
};

// Test names show the case's name, not its bytes.
inline void PrintTo(const TMalformedArchive& c, std::ostream* out) {
    *out << c.Name;
}

const std::vector<TMalformedArchive>& MalformedDirectories();

// The plain archive that most of them damage: a.wav (record at 44, name at 68) and bb.wav
// (record at 74, name at 98) in one chunk at 28, data from 105.
TArchiveBuilder PlainTwoEntries();

} // namespace qvtest
