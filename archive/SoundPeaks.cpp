/*
 * Decodes a sound once, from start to end, and reduces its 16-bit samples to a lowest and highest
 * value per column and one overall peak. The entry and file variants only wrap their source as
 * ISoundBytes and hand it to ComputePeaks, which passes decoded blocks to TPeakBuckets. The
 * buckets must be ended before their peak or columns are taken, or the frames of the last, partly
 * filled one are missing. Problems travel as message strings, and an empty string means success.
 */
#include "archive/SoundPeaks.h"

#include "archive/EntryContent.h"
#include "archive/SoundDecoder.h"
#include "archive/SoundStream.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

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
// Without buckets (BucketFrames 0) only those of all frames.
class TPeakBuckets {
public:
    TPeakBuckets(int channels, std::int64_t bucketFrames)
        : Channels(channels), BucketFrames(bucketFrames) {}

    // frames must be above 0 when there are no buckets, as minmax_element of an empty range gives
    // nothing that may be read.
    void Add(const std::int16_t* samples, std::int64_t frames) {
        if (BucketFrames == 0) {
            const auto [lo, hi] = std::minmax_element(samples, samples + frames * Channels);
            AllLow = std::min(AllLow, *lo);
            AllHigh = std::max(AllHigh, *hi);
            return;
        }
        for (std::int64_t left = frames; left > 0;) {
            // A block may cross bucket borders. With buckets of 10000 frames, a block of 16384 is
            // taken as 10000 and 6384, and the next block first gives the missing 3616.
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
        // Compares both sides as magnitudes. The extremes start at 0, so silence, or no frames at
        // all, gives 0.
        return std::max(-static_cast<float>(AllLow), static_cast<float>(AllHigh)) * ShortScale;
    }
    // The buckets folded into columns columns of peaks.Min and peaks.Max.
    void FoldInto(int columns, TSoundPeaks& peaks) const {
        peaks.Min.assign(static_cast<std::size_t>(columns), 0.0f);
        peaks.Max.assign(static_cast<std::size_t>(columns), 0.0f);
        const auto buckets = static_cast<std::int64_t>(Mins.size());
        for (std::int64_t b = 0; b < buckets; ++b) {
            // As b stays below buckets, c stays below columns. With 10 buckets and 4 columns the
            // columns get 3, 2, 3 and 2 buckets.
            const auto c = static_cast<std::size_t>(b * columns / buckets);
            peaks.Min[c] = std::min(peaks.Min[c], Mins[static_cast<std::size_t>(b)] * ShortScale);
            peaks.Max[c] = std::max(peaks.Max[c], Maxes[static_cast<std::size_t>(b)] * ShortScale);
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

    int Channels;
    std::int64_t BucketFrames;
    std::vector<std::int16_t> Mins;
    std::vector<std::int16_t> Maxes;
    std::int16_t Low = 0;
    std::int16_t High = 0;
    std::int16_t AllLow = 0;
    std::int16_t AllHigh = 0;
    std::int64_t InBucket = 0;
};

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
                         TSoundPeaks& peaks, const TCancelFlag* cancel) {
    // Cleared first, so that a failure leaves nothing of an earlier sound behind.
    peaks = TSoundPeaks{};
    TSoundDecoder decoder(bytes);
    if (std::string problem = decoder.Open(name); !problem.empty()) {
        return problem;
    }
    const int channels = decoder.Channels();
    peaks.SampleRate = decoder.SampleRate();
    peaks.Channels = channels;
    const std::int64_t known = decoder.Frames();
    // A known length of 480000 frames in 100 columns gives buckets of 480000 / 400 = 1200 frames.
    // A sound shorter than 400 frames would give 0, which means no buckets, so it is raised to 1.
    TPeakBuckets buckets(
        channels, columns <= 0 ? 0
                  : known > 0  ? std::max<std::int64_t>(1, known / (columns * BucketsPerColumn))
                               : UnknownLengthBucket);
    std::vector<std::int16_t> block(static_cast<std::size_t>(ReadFrames * channels));
    std::int64_t frames = 0;
    for (;;) {
        if (cancel != nullptr && cancel->IsRequested()) {
            return "Cancelled";
        }
        const std::int64_t got = decoder.ReadShort(block.data(), ReadFrames);
        // Ends the loop for a finished and for a broken sound alike; EndProblem is asked
        // afterwards which it was.
        if (got <= 0) {
            break;
        }
        frames += got;
        buckets.Add(block.data(), got);
    }
    if (std::string problem = decoder.EndProblem(name); !problem.empty()) {
        return problem;
    }
    buckets.End();
    // The frames counted while decoding, not the length the header claimed.
    peaks.Frames = frames;
    peaks.Peak = buckets.Peak();
    if (columns > 0) {
        buckets.FoldInto(columns, peaks);
    }
    return {};
}

std::string ComputeEntryPeaks(TBinaryFile& archive, const TOCArray& slot, int columns,
                              TSoundPeaks& peaks, const TCancelFlag* cancel) {
    TEntryContent content;
    if (!content.Open(archive, slot)) {
        // ComputePeaks, which clears peaks otherwise, is not reached on this path.
        peaks = TSoundPeaks{};
        return "Cannot read " + slot.Name;
    }
    TEntryBytes bytes(content);
    return ComputePeaks(bytes, slot.Name, columns, peaks, cancel);
}

std::string ComputeFilePeaks(const std::string& path, int columns, TSoundPeaks& peaks,
                             const TCancelFlag* cancel) {
    peaks = TSoundPeaks{};
    TFileBytes bytes;
    if (std::string problem = bytes.Open(path); !problem.empty()) {
        return problem;
    }
    return ComputePeaks(bytes, path, columns, peaks, cancel);
}

} // namespace qv
