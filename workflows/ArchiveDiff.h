// The differences between two archives, by name: entries only in the new one (added), only in
// the old one (removed), of one name with other bytes (changed), removed and added with the
// same bytes (renamed), and, when asked, of one name and bytes with another time stamp. Entries
// of different sizes are told apart without reading their data; entries of equal size are
// compared by their bytes.
#pragma once

#include "archive/AggArchive.h"

#include <string>
#include <vector>

namespace qv {

enum class EDifference {
    Added,       // NewSlot only in the new archive
    Removed,     // OldSlot only in the old archive
    Changed,     // one name, other bytes
    Renamed,     // OldSlot's bytes under NewSlot's name
    TimeChanged, // one name and bytes, another time stamp
};

struct TDifference {
    EDifference Kind = EDifference::Changed;
    int OldSlot = -1;
    int NewSlot = -1;
};

// The k-th entry of a name in one archive stands against the k-th entry of that name in the
// other; the rest of either side are removed or added, unless a rename pairs them. The result
// holds the old archive's differences in its directory order, then the added entries in the
// new one's. Each damaged entry of either is shown ("Damaged entry " + name) and left out; so
// is a failed read ("Cannot read " + path). False when anything was shown. Both archives must
// be loaded and locked by the caller.
bool DiffArchives(TAggArchive& older, TAggArchive& newer, bool times,
                  std::vector<TDifference>& differences);

// The letter of a kind in the name-status form: A, D, M, R or T.
char DifferenceLetter(EDifference kind);

} // namespace qv
