// An archive read back as a fresh engine sees it: every entry's record, name and extracted
// content, and what loading and extracting reported.
#pragma once

#include "archive/AggFormat.h"
#include "tests/support/TempFolder.h"

#include <string>
#include <vector>

namespace qvtest {

struct TStoredEntry {
    std::string Name;
    qv::TEntryRecord Record;
    TBytes Content; // empty for an entry that could not be extracted
};

struct TStoredArchive {
    bool Loaded = false;
    std::string Messages; // one line each
    std::vector<TStoredEntry> Entries;
};

TStoredArchive ReadStoredArchive(const std::string& path);

} // namespace qvtest
