// One slot of the entry table EntArray.
#pragma once

#include "archive/AggFormat.h"

#include <array>
#include <cstdint>
#include <string>

namespace qv {

// What the loader found wrong with an entry. Such an entry is listed (its sound may still be
// wanted) but is never extracted, and no command rewrites an archive that holds one.
enum class EEntryProblem {
    None,
    Damaged,    // its data lies outside the archive
    UnsafeName, // its name is no plain file name
};

struct TOCArray {
    TEntryRecord Record;
    std::string Name; // without the NUL; NameLen is always Name.size() + 1
    std::int32_t RecordPos = 0;
    std::array<std::uint8_t, DisplacedByteCount> DisplacedBytes{};
    EEntryProblem Problem = EEntryProblem::None;
};

} // namespace qv
