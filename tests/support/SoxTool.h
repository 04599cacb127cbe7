// Sound files made and checked by sox, independently of the program's own libraries: test
// inputs (sines and noise in every format sox writes), and what sox finds in a result.
#pragma once

#include <string>

namespace qvtest {

// Runs `sox ARGS` (a shell command line after "sox "); its standard output and error, and
// whether it ended with status 0.
bool RunSox(const std::string& args, std::string& output);

// What `sox --i` and `sox ... stat` tell of a file (the first channel for the stat).
struct TSoxFacts {
    std::string Type;     // --i -t: "wav", "flac"...
    std::string Encoding; // --i -e: "Signed Integer PCM", "IMA ADPCM"...
    int Rate = 0;
    int Channels = 0;
    int Bits = 0;
    long Samples = 0; // frames
    double MaxAmplitude = 0;
    double MinAmplitude = 0;
    double RoughFrequency = 0;
};
// The facts of path; fails the calling test (and returns false) when sox cannot read it.
bool SoxFacts(const std::string& path, TSoxFacts& facts);

// Writes path (its extension gives the type) with sox: seconds of a 1 kHz sine at half scale,
// or of white noise at half scale, in the given rate, channels and bits (0: the type's
// own).
void MakeSoxSound(const std::string& path, bool noise, int rate, int channels, int bits,
                  double seconds = 0.5);

} // namespace qvtest
