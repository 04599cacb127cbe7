// The stream check of `qvagg verify`, over the state of a loaded archive.
#pragma once

#include "archive/AggArchive.h"

namespace qvcli {

// Reads every whole entry's data stream from the archive file: its chunk headers must be the
// ones its layout gives, and all its bytes must be readable. Reports "Damaged entry " + name
// for each entry that fails; true when none did. Entries that the loader already found
// damaged or unsafe are left to its report.
bool VerifyStreams(qv::TAggArchive& archive);

} // namespace qvcli
