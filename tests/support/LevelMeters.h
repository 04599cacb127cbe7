// Levels of a sound file measured by tools that are not the program's own: the integrated
// loudness and true peak of ffmpeg's ebur128 filter, the peak of sox's stats, and the level of
// one tone in each channel (a Goertzel filter over the samples).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qvtest {

struct TMeterReading {
    std::optional<double> Lufs;     // nullopt: below ffmpeg's gate (it prints -70.0)
    std::optional<double> TruePeak; // dBTP; nullopt: silence
};
// What ffmpeg (-af ebur128=peak=true) reads of path; fails the calling test when it cannot.
TMeterReading FfmpegLoudness(const std::string& path);

// The peak level of all channels in dBFS, as sox's stats tells it (-inf for silence).
double SoxPeakDb(const std::string& path);

// The amplitude (1: full scale) of a sine of frequency hz in each channel of path, over the
// whole sound.
std::vector<double> ToneAmplitudes(const std::string& path, double hz);

} // namespace qvtest
