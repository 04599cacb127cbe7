// The peaks of a sound: its smallest and largest sample value (over all channels) in each of
// a number of columns of equal length, and its peak level, from one pass over its bytes; in the
// same pass, when asked, its loudness and true peak.
#pragma once

#include "archive/CancelFlag.h"
#include "archive/EntryTable.h"
#include "archive/SoundFormat.h"
#include "archive/SoundLoudness.h"
#include "platform/BinaryFile.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv {

struct TSoundPeaks {
    std::vector<float> Min; // per column, in [-1, 1]
    std::vector<float> Max;
    float Peak = 0; // the largest magnitude of any sample: 1 is full scale, which floats may pass
    std::int64_t Frames = 0;
    int SampleRate = 0;
    int Channels = 0;
    bool Measured = false; // Loudness was measured
    TLoudness Loudness;
    double Seconds() const { return SampleRate > 0 ? static_cast<double>(Frames) / SampleRate : 0; }
};

// The peak level in dBFS (0 for a full-scale sample); nullopt for silence.
std::optional<double> PeakDbfs(float peak);
// e.g. "-6.0 dBFS"; "-inf dBFS" for silence.
std::string DescribePeakLevel(float peak);

// Decodes the sound in bytes, named name in messages, once, into columns columns (none: only
// the peak level), measuring its loudness too when loudness is set. Empty, or the message ("Not
// a sound file " + name, "Damaged sound file " + name, "Cancelled").
std::string ComputePeaks(ISoundBytes& bytes, const std::string& name, int columns,
                         TSoundPeaks& peaks, const TCancelFlag* cancel = nullptr,
                         bool loudness = false);
// The peaks of an entry, from its bytes in archive (open), named by the entry.
std::string ComputeEntryPeaks(TBinaryFile& archive, const TOCArray& slot, int columns,
                              TSoundPeaks& peaks, const TCancelFlag* cancel = nullptr,
                              bool loudness = false);
// The peaks of a sound file on disk, named by its path.
std::string ComputeFilePeaks(const std::string& path, int columns, TSoundPeaks& peaks,
                             const TCancelFlag* cancel = nullptr, bool loudness = false);

} // namespace qv
