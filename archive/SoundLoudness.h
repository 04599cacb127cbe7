// The integrated loudness (EBU R128, in LUFS) and the true peak (dBTP) of a sound, measured
// with libebur128 as its frames go by. A sound shorter than the 400 ms gating block is measured
// as one block of its own length.
#pragma once

#include "archive/ChannelMix.h"

#include <ebur128.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv {

struct TLoudness {
    std::optional<double> Lufs;         // nullopt: silence (below the absolute gate)
    std::optional<double> TruePeakDbtp; // nullopt: silence
};

class TLoudnessMeter {
public:
    // speakers: where the channels stand (empty: unknown, each channel weighed as a front one).
    TLoudnessMeter(int channels, int sampleRate, const std::vector<ESpeaker>& speakers);
    ~TLoudnessMeter();
    TLoudnessMeter(const TLoudnessMeter&) = delete;
    TLoudnessMeter& operator=(const TLoudnessMeter&) = delete;

    // False when libebur128 could not be set up for the sound.
    bool IsOpen() const { return State != nullptr; }
    // Takes frames interleaved frames.
    void Add(const float* samples, std::int64_t frames);
    TLoudness Result() const;

private:
    ebur128_state* State = nullptr;
    int Channels;
    int SampleRate;
    std::int64_t Frames = 0;
};

// e.g. "-23.0 LUFS"; "-inf LUFS" for silence.
std::string DescribeLufs(const std::optional<double>& lufs);
// e.g. "-1.0 dBTP"; "-inf dBTP" for silence.
std::string DescribeTruePeak(const std::optional<double>& dbtp);

} // namespace qv
