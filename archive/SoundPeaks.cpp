#include "archive/SoundPeaks.h"

#include "archive/EntryContent.h"
#include "archive/SoundDecoder.h"
#include "archive/SoundStream.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <type_traits>

namespace qv {

namespace {

// Frames asked of the decoder at a time, and so also the longest stretch between two looks at the
// cancel flag.
constexpr std::int64_t ReadFrames = 16384;
// Buckets per column, where the length is known beforehand: the columns are folded from them
// once the true length is known, as a header may not tell it exactly.
constexpr std::int64_t BucketsPerColumn = 4;
// Without a length from the header the number of buckets grows with the sound, by one low and one
// high for each 1024 frames.
constexpr std::int64_t UnknownLengthBucket = 1024;
// Maps -32768 to exactly -1 and 32767 to just below 1, so scaled samples stay in [-1, 1].
constexpr float ShortScale = 1.0f / 32768.0f;

// The lowest and the highest sample of each run of BucketFrames frames, and of all frames.
// Without buckets (BucketFrames 0) only those of all frames. Sample: std::int16_t, read at
// 1/32768 a step, or float, read as it is.
template <typename Sample> class TPeakBuckets {
public:
    TPeakBuckets(int channels, std::int64_t bucketFrames)
        : Channels(channels), BucketFrames(bucketFrames) {}

    void Add(const Sample* samples, std::int64_t frames) {
        if (BucketFrames == 0) {
            const auto [lo, hi] = std::minmax_element(samples, samples + frames * Channels);
            AllLow = std::min(AllLow, *lo);
            AllHigh = std::max(AllHigh, *hi);
            return;
        }
        for (std::int64_t left = frames; left > 0;) {
            const std::int64_t take = std::min(left, BucketFrames - InBucket);
            const auto [lo, hi] = std::minmax_element(samples, samples + take * Channels);
            Low = std::min(Low, *lo);
            High = std::max(High, *hi);
            samples += take * Channels;
            left -= take;
            InBucket += take;
            if (InBucket == BucketFrames) {
                CloseBucket();
            }
        }
    }
    // Closes the last bucket, which the end of the frames cut short.
    void End() {
        if (InBucket > 0) {
            CloseBucket();
        }
    }

    float Peak() const {
        return std::max(-static_cast<float>(AllLow), static_cast<float>(AllHigh)) * Scale;
    }
    // The buckets folded into columns columns of peaks.Min and peaks.Max.
    void FoldInto(int columns, TSoundPeaks& peaks) const {
        peaks.Min.assign(static_cast<std::size_t>(columns), 0.0f);
        peaks.Max.assign(static_cast<std::size_t>(columns), 0.0f);
        const auto buckets = static_cast<std::int64_t>(Mins.size());
        for (std::int64_t b = 0; b < buckets; ++b) {
            const auto c = static_cast<std::size_t>(b * columns / buckets);
            const auto i = static_cast<std::size_t>(b);
            peaks.Min[c] = std::clamp(static_cast<float>(Mins[i]) * Scale, -1.0f, peaks.Min[c]);
            peaks.Max[c] = std::clamp(static_cast<float>(Maxes[i]) * Scale, peaks.Max[c], 1.0f);
        }
    }

private:
    void CloseBucket() {
        Mins.push_back(Low);
        Maxes.push_back(High);
        AllLow = std::min(AllLow, Low);
        AllHigh = std::max(AllHigh, High);
        // Starts again from 0, not from a first sample, so a stored low is never above 0 and a
        // stored high never below it.
        Low = High = 0;
        InBucket = 0;
    }

    static constexpr float Scale = std::is_same_v<Sample, float> ? 1.0f : ShortScale;
    int Channels;
    std::int64_t BucketFrames;
    std::vector<Sample> Mins;
    std::vector<Sample> Maxes;
    Sample Low = 0;
    Sample High = 0;
    Sample AllLow = 0;
    Sample AllHigh = 0;
    std::int64_t InBucket = 0;
};

// One pass over the decoder's frames, read as Sample, into peaks (and the meter, given one);
// peaks gets its levels only when the pass ends without a problem.
template <typename Sample>
std::string ReadPeaks(TSoundDecoder& decoder, const std::string& name, int columns,
                      TSoundPeaks& peaks, const TCancelFlag* cancel, TLoudnessMeter* meter) {
    const int channels = decoder.Channels();
    const std::int64_t known = decoder.Frames();
    TPeakBuckets<Sample> buckets(
        channels, columns <= 0 ? 0
                  : known > 0  ? std::max<std::int64_t>(1, known / (columns * BucketsPerColumn))
                               : UnknownLengthBucket);
    std::vector<Sample> block(static_cast<std::size_t>(ReadFrames * channels));
    std::int64_t frames = 0;
    for (;;) {
        if (cancel != nullptr && cancel->IsRequested()) {
            return "Cancelled";
        }
        std::int64_t got = 0;
        if constexpr (std::is_same_v<Sample, float>) {
            got = decoder.ReadFloat(block.data(), ReadFrames);
        } else {
            got = decoder.ReadShort(block.data(), ReadFrames);
        }
        if (got <= 0) {
            break;
        }
        frames += got;
        buckets.Add(block.data(), got);
        if constexpr (std::is_same_v<Sample, float>) {
            if (meter != nullptr) {
                meter->Add(block.data(), got);
            }
        }
    }
    if (std::string problem = decoder.EndProblem(name); !problem.empty()) {
        return problem;
    }
    buckets.End();
    peaks.Frames = frames;
    peaks.Peak = buckets.Peak();
    if (columns > 0) {
        buckets.FoldInto(columns, peaks);
    }
    if (meter != nullptr) {
        peaks.Measured = true;
        peaks.Loudness = meter->Result();
    }
    return {};
}

} // namespace

std::optional<double> PeakDbfs(float peak) {
    // Written as a negation so that NaN is turned away along with 0 and negative values.
    if (!(peak > 0)) {
        return std::nullopt;
    }
    return 20.0 * std::log10(static_cast<double>(peak));
}

std::string DescribePeakLevel(float peak) {
    const std::optional<double> level = PeakDbfs(peak);
    if (!level) {
        return "-inf dBFS";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f dBFS", *level);
    return text;
}

std::string ComputePeaks(ISoundBytes& bytes, const std::string& name, int columns,
                         TSoundPeaks& peaks, const TCancelFlag* cancel, bool loudness) {
    peaks = TSoundPeaks{};
    TSoundDecoder decoder(bytes);
    if (std::string problem = decoder.Open(name); !problem.empty()) {
        return problem;
    }
    peaks.SampleRate = decoder.SampleRate();
    peaks.Channels = decoder.Channels();
    std::optional<TLoudnessMeter> meter;
    if (loudness) {
        meter.emplace(decoder.Channels(), decoder.SampleRate(), decoder.Speakers());
    }
    // Float samples beyond 16 bits' reach (or above full scale) and the meter need floats; the
    // rest take the fast road of 16-bit values.
    return decoder.HoldsFloats() || meter
               ? ReadPeaks<float>(decoder, name, columns, peaks, cancel, meter ? &*meter : nullptr)
               : ReadPeaks<std::int16_t>(decoder, name, columns, peaks, cancel, nullptr);
}

std::string ComputeEntryPeaks(TBinaryFile& archive, const TOCArray& slot, int columns,
                              TSoundPeaks& peaks, const TCancelFlag* cancel, bool loudness) {
    TEntryContent content;
    if (!content.Open(archive, slot)) {
        peaks = TSoundPeaks{};
        return "Cannot read " + slot.Name;
    }
    TEntryBytes bytes(content);
    return ComputePeaks(bytes, slot.Name, columns, peaks, cancel, loudness);
}

std::string ComputeFilePeaks(const std::string& path, int columns, TSoundPeaks& peaks,
                             const TCancelFlag* cancel, bool loudness) {
    peaks = TSoundPeaks{};
    TFileBytes bytes;
    if (std::string problem = bytes.Open(path); !problem.empty()) {
        return problem;
    }
    return ComputePeaks(bytes, path, columns, peaks, cancel, loudness);
}

} // namespace qv
