// Writes large archives and WAV files for the benchmarks, streaming: no entry is built whole
// in memory beyond one copy buffer.
#pragma once

#include <cstdint>
#include <string>

namespace qvbench {

// An archive of count entries named prefix000000.wav and on, totalBytes of content in all
// (sizes spread around the mean), laid out as the rebuild writes it. False on a write error.
bool WriteBenchArchive(const std::string& path, int count, std::int64_t totalBytes,
                       const std::string& prefix = "snd");

// count WAV files folder/prefix000000.wav and on, of size bytes each.
bool WriteBenchWavs(const std::string& folder, int count, std::int64_t size,
                    const std::string& prefix);

// Name of entry or file i.
std::string BenchName(const std::string& prefix, int i);

} // namespace qvbench
