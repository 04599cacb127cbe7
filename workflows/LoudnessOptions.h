// How the edit commands set the loudness of the sounds they convert (qvagg --match-loudness,
// --loudness; the window's "Match loudness"). Front ends and other workflows fill it in.
#pragma once

#include <optional>

namespace qv {

struct TLoudnessOptions {
    // Every replacement is converted to its entry's format (when it has one the converter
    // writes) with the entry's integrated loudness, its true peak kept at or below -1 dBTP.
    bool MatchReplaced = false;
    // Every new entry converted to the add's format takes this integrated loudness (LUFS), its
    // true peak kept at or below -1 dBTP.
    std::optional<double> NewEntries;
};

// The ceiling of the true peak of a sound whose loudness is set (dBTP).
inline constexpr double TruePeakCeilingDbtp = -1.0;

} // namespace qv
