/*
 * Measures a sound's loudness and true peak by handing its interleaved float frames to a
 * libebur128 state as they arrive. The constructor sets up the state and the weight of each
 * channel, Add feeds it and counts the frames, and Result reads both values. The frame count
 * decides how Result gets the loudness: the gated measurement from one full gating block on, a
 * scaled window below that. A meter without a state ignores frames and returns an empty result.
 */
#include "archive/SoundLoudness.h"

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qv {

namespace {

constexpr unsigned long GatingBlockMs = 400;
// The absolute gate of EBU R128.
constexpr double AbsoluteGateLufs = -70.0;

// Surround roles weigh more in the loudness sum, and EBUR128_UNUSED leaves the LFE out of it. An
// unknown speaker counts as a front one, with weight 1.
int RoleOf(ESpeaker speaker) {
    switch (speaker) {
    case ESpeaker::Left:
        return EBUR128_LEFT;
    case ESpeaker::Right:
        return EBUR128_RIGHT;
    case ESpeaker::Centre:
        return EBUR128_CENTER;
    case ESpeaker::LeftSurround:
        return EBUR128_LEFT_SURROUND;
    case ESpeaker::RightSurround:
        return EBUR128_RIGHT_SURROUND;
    case ESpeaker::CentreSurround:
        return EBUR128_Mp180;
    case ESpeaker::Lfe:
        return EBUR128_UNUSED;
    case ESpeaker::Unknown:
        break;
    }
    return EBUR128_LEFT;
}

std::string Describe(const std::optional<double>& value, const char* unit) {
    if (!value) {
        return std::string("-inf ") + unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", *value, unit);
    return text;
}

} // namespace

TLoudnessMeter::TLoudnessMeter(int channels, int sampleRate, const std::vector<ESpeaker>& speakers)
    : Channels(channels), SampleRate(sampleRate) {
    if (channels < 1 || sampleRate < 1) {
        return;
    }
    State = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(sampleRate),
                         EBUR128_MODE_I | EBUR128_MODE_TRUE_PEAK);
    if (State == nullptr) {
        return;
    }
    // Each role is set explicitly, because libebur128 otherwise assumes an order from the channel
    // count. A speaker list of another length than the channels is ignored as a whole.
    for (int c = 0; c < channels; ++c) {
        const ESpeaker speaker = static_cast<int>(speakers.size()) == channels
                                     ? speakers[static_cast<std::size_t>(c)]
                                     : ESpeaker::Unknown;
        ebur128_set_channel(State, static_cast<unsigned>(c), RoleOf(speaker));
    }
}

TLoudnessMeter::~TLoudnessMeter() {
    if (State != nullptr) {
        ebur128_destroy(&State);
    }
}

void TLoudnessMeter::Add(const float* samples, std::int64_t frames) {
    if (State != nullptr && frames > 0) {
        ebur128_add_frames_float(State, samples, static_cast<std::size_t>(frames));
        Frames += frames;
    }
}

TLoudness TLoudnessMeter::Result() const {
    TLoudness result;
    if (State == nullptr || Frames == 0) {
        return result;
    }
    double lufs = -HUGE_VAL;
    // At 22050 Hz a block is 22050 * 400 / 1000 = 8820 frames.
    const auto blockFrames =
        static_cast<std::int64_t>(static_cast<unsigned long>(SampleRate) * GatingBlockMs / 1000);
    if (Frames >= blockFrames) {
        ebur128_loudness_global(State, &lufs);
    } else if (ebur128_loudness_window(State, GatingBlockMs, &lufs) == EBUR128_SUCCESS &&
               std::isfinite(lufs)) {
        // The window held the whole sound and silence after it: its mean energy taken over the
        // sound's own length is the loudness of the sound as one block.
        lufs += 10.0 * std::log10(static_cast<double>(blockFrames) / static_cast<double>(Frames));
        // The window loudness is ungated, so the absolute gate is applied here. For example, 100
        // ms at 48000 Hz is 4800 of 19200 frames, which adds 6.0 dB before this test.
        if (lufs < AbsoluteGateLufs) {
            lufs = -HUGE_VAL;
        }
    }
    if (std::isfinite(lufs)) {
        result.Lufs = lufs;
    }
    double peak = 0;
    // The loudest channel gives the peak, and the LFE counts here although the loudness leaves it
    // out.
    for (unsigned c = 0; c < static_cast<unsigned>(Channels); ++c) {
        double channelPeak = 0;
        if (ebur128_true_peak(State, c, &channelPeak) == EBUR128_SUCCESS) {
            peak = std::max(peak, channelPeak);
        }
    }
    // Zero has no logarithm, so silence stays nullopt; a peak of 0.5 gives -6.0 dBTP.
    if (peak > 0) {
        result.TruePeakDbtp = 20.0 * std::log10(peak);
    }
    return result;
}

std::string DescribeLufs(const std::optional<double>& lufs) {
    return Describe(lufs, "LUFS");
}

std::string DescribeTruePeak(const std::optional<double>& dbtp) {
    return Describe(dbtp, "dBTP");
}

} // namespace qv
