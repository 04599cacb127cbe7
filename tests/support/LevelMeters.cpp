/*
 * Measures sound files in two ways: by cutting figures out of what ffmpeg and sox print, and by
 * running a one-frequency filter over the samples themselves. A file that cannot be read adds a
 * test failure and gives an empty or zero result, so the calling test goes on.
 */
#include "tests/support/LevelMeters.h"

#include "tests/support/SoxTool.h"
#include "tests/support/ToolRun.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

namespace qvtest {

namespace {

// The number after the last "label" in text; nullopt when there is none or it is -inf.
std::optional<double> NumberAfter(const std::string& text, const std::string& label) {
    const auto at = text.rfind(label);
    if (at == std::string::npos) {
        return std::nullopt;
    }
    const char* start = text.c_str() + at + label.size();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    // strtod takes "-inf" as a number and moves end, so only the isfinite test turns it away.
    if (end == start || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

} // namespace

TMeterReading FfmpegLoudness(const std::string& path) {
    std::string out;
    if (!RunTool("ffmpeg -nostats -hide_banner -nostdin -i " + ShellQuoted(path) +
                     " -af ebur128=peak=true -f null -",
                 out)) {
        ADD_FAILURE() << "ffmpeg cannot read " << path << ": " << out;
        return {};
    }
    const auto summary = out.rfind("Summary:");
    if (summary == std::string::npos) {
        ADD_FAILURE() << "no summary from ffmpeg for " << path << ": " << out;
        return {};
    }
    const std::string tail = out.substr(summary);
    TMeterReading reading;
    // The cut leaves the integrated part alone, so the last "I:" in it is the overall loudness.
    reading.Lufs = NumberAfter(tail.substr(0, tail.find("Loudness range")), "I:");
    // The meter's absolute gate lies at -70 LUFS; a reading there means that nothing passed it, as
    // with silence.
    if (reading.Lufs && *reading.Lufs <= -70.0) {
        reading.Lufs.reset();
    }
    reading.TruePeak = NumberAfter(tail, "Peak:");
    return reading;
}

double SoxPeakDb(const std::string& path) {
    std::string out;
    if (!RunSox(ShellQuoted(path) + " -n stats", out)) {
        ADD_FAILURE() << "sox cannot read " << path << ": " << out;
        return 0;
    }
    // "Pk lev dB" is followed by the overall figure, then one per channel.
    const std::optional<double> peak = NumberAfter(out.substr(0, out.find("RMS lev")), "Pk lev dB");
    return peak ? *peak : -std::numeric_limits<double>::infinity();
}

std::vector<double> ToneAmplitudes(const std::string& path, double hz) {
    SF_INFO info{};
    std::unique_ptr<SNDFILE, int (*)(SNDFILE*)> sound(sf_open(path.c_str(), SFM_READ, &info),
                                                      sf_close);
    if (!sound) {
        ADD_FAILURE() << "cannot read " << path;
        return {};
    }
    const auto channels = static_cast<std::size_t>(info.channels);
    std::vector<double> s1(channels, 0.0);
    std::vector<double> s2(channels, 0.0);
    // Goertzel's recurrence: this one factor tunes it to hz. At 1000 Hz and 48000 samples a second
    // it is 2 * cos(7.5 degrees), about 1.983.
    const double coefficient = 2 * std::cos(2 * M_PI * hz / info.samplerate);
    std::vector<float> frames(4096 * channels);
    sf_count_t total = 0;
    // s1 and s2 carry over from block to block, so the block size does not affect the result.
    for (sf_count_t got = 0; (got = sf_readf_float(sound.get(), frames.data(), 4096)) > 0;) {
        for (sf_count_t f = 0; f < got; ++f) {
            for (std::size_t c = 0; c < channels; ++c) {
                const double s0 = frames[static_cast<std::size_t>(f) * channels + c] +
                                  coefficient * s1[c] - s2[c];
                s2[c] = s1[c];
                s1[c] = s0;
            }
        }
        total += got;
    }
    std::vector<double> amplitudes;
    for (std::size_t c = 0; c < channels; ++c) {
        // A sine of amplitude A over N samples gives a root of about A * N / 2, hence the 2 and
        // the division: 0.5 over 48000 gives 12000, and 24000 / 48000 is 0.5 again. Rounding may
        // push power just below zero, which max keeps from the root.
        const double power = s1[c] * s1[c] + s2[c] * s2[c] - coefficient * s1[c] * s2[c];
        amplitudes.push_back(2 * std::sqrt(std::max(power, 0.0)) / static_cast<double>(total));
    }
    return amplitudes;
}

} // namespace qvtest
