// Damaged archives, each as its name, a maker of its bytes and what a load must say of it: one
// table for the engine tests, the qvagg tests and the seeds of the fuzz target.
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
    // Empty: the header or the directory is damaged, and the load refuses the archive with
    // "Damaged agg file " + its path. Otherwise one entry is damaged or unsafe: the archive
    // still loads with both its names, and the load shows this message.
    std::string EntryMessage = {};
};

// Test names show the case's name, not its bytes.
inline void PrintTo(const TMalformedArchive& c, std::ostream* out) {
    *out << c.Name;
}

// Every damaged archive: the directories first, then the entries.
const std::vector<TMalformedArchive>& MalformedArchives();
// Those of them whose header or directory is damaged.
std::vector<TMalformedArchive> MalformedDirectories();
// Those of them that load with one damaged or unsafe entry.
std::vector<TMalformedArchive> MalformedEntries();

// The plain archive that most of them damage: a.wav (record at 44, name at 68) and bb.wav
// (record at 74, name at 98) in one chunk at 28, data from 105.
TArchiveBuilder PlainTwoEntries();

} // namespace qvtest
