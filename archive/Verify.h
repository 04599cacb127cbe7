// Verify: reads every entry's data stream of an archive and checks it against the layout, so that
// damage shows before anything is extracted or rewritten.
#pragma once

#include "archive/AggArchive.h"
#include "archive/Reporting.h"

#include <string>

namespace qv {

// Reads every whole entry's data stream from the archive file: its chunk headers must be the
// ones its layout gives, and all its bytes must be readable. Reports "Damaged entry " + name
// for each entry that fails; true when none did. Entries that the loader already found
// damaged or unsafe are left to its report.
bool VerifyStreams(TAggArchive& archive);

// Loads the archive at path afresh (with the loader's own checks and messages) and verifies
// its streams; true when the archive loaded and every entry is whole. entries, when given,
// receives the number of entries it found.
bool VerifyArchiveFile(const std::string& path, IEventLog& log, IMessageBox& messages,
                       int* entries = nullptr);

} // namespace qv
