#include "archive/SoundPeaks.h"

#include "archive/EntryContent.h"
#include "archive/SoundDecoder.h"
#include "archive/SoundStream.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qv {

namespace {

constexpr std::int64_t ReadFrames = 16384;
// Buckets per column, where the length is known beforehand: the columns are folded from them
// once the true length is known, as a header may not tell it exactly.
constexpr std::int64_t BucketsPerColumn = 4;
constexpr std::int64_t UnknownLengthBucket = 1024;
constexpr float ShortScale = 1.0f / 32768.0f;

} // namespace

std::optional<double> PeakDbfs(float peak) {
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
    peaks = TSoundPeaks{};
    TSoundDecoder decoder(bytes);
    if (std::string problem = decoder.Open(name); !problem.empty()) {
        return problem;
    }
    const int channels = decoder.Channels();
    peaks.SampleRate = decoder.SampleRate();
    peaks.Channels = channels;
    const std::int64_t known = decoder.Frames();
    const std::int64_t bucketFrames =
        columns <= 0 ? 0
        : known > 0  ? std::max<std::int64_t>(1, known / (columns * BucketsPerColumn))
                     : UnknownLengthBucket;
    std::vector<std::int16_t> bucketMin;
    std::vector<std::int16_t> bucketMax;
    std::vector<std::int16_t> block(static_cast<std::size_t>(ReadFrames * channels));
    std::int16_t low = 0;
    std::int16_t high = 0;
    std::int16_t allLow = 0;
    std::int16_t allHigh = 0;
    std::int64_t inBucket = 0;
    std::int64_t frames = 0;
    for (;;) {
        if (cancel != nullptr && cancel->IsRequested()) {
            return "Cancelled";
        }
        const std::int64_t got = decoder.ReadShort(block.data(), ReadFrames);
        if (got <= 0) {
            break;
        }
        frames += got;
        if (bucketFrames == 0) {
            const auto [lo, hi] =
                std::minmax_element(block.begin(), block.begin() + got * channels);
            allLow = std::min(allLow, *lo);
            allHigh = std::max(allHigh, *hi);
            continue;
        }
        const std::int16_t* sample = block.data();
        for (std::int64_t left = got; left > 0;) {
            const std::int64_t take = std::min(left, bucketFrames - inBucket);
            const auto [lo, hi] = std::minmax_element(sample, sample + take * channels);
            low = std::min(low, *lo);
            high = std::max(high, *hi);
            sample += take * channels;
            left -= take;
            inBucket += take;
            if (inBucket == bucketFrames) {
                bucketMin.push_back(low);
                bucketMax.push_back(high);
                allLow = std::min(allLow, low);
                allHigh = std::max(allHigh, high);
                low = high = 0;
                inBucket = 0;
            }
        }
    }
    if (std::string problem = decoder.EndProblem(name); !problem.empty()) {
        return problem;
    }
    if (inBucket > 0) {
        bucketMin.push_back(low);
        bucketMax.push_back(high);
        allLow = std::min(allLow, low);
        allHigh = std::max(allHigh, high);
    }
    peaks.Frames = frames;
    peaks.Peak = std::max(-static_cast<float>(allLow), static_cast<float>(allHigh)) * ShortScale;
    if (columns > 0) {
        peaks.Min.assign(static_cast<std::size_t>(columns), 0.0f);
        peaks.Max.assign(static_cast<std::size_t>(columns), 0.0f);
        const auto buckets = static_cast<std::int64_t>(bucketMin.size());
        for (std::int64_t b = 0; b < buckets; ++b) {
            const auto c = static_cast<std::size_t>(b * columns / buckets);
            peaks.Min[c] =
                std::min(peaks.Min[c], bucketMin[static_cast<std::size_t>(b)] * ShortScale);
            peaks.Max[c] =
                std::max(peaks.Max[c], bucketMax[static_cast<std::size_t>(b)] * ShortScale);
        }
    }
    return {};
}

std::string ComputeEntryPeaks(TBinaryFile& archive, const TOCArray& slot, int columns,
                              TSoundPeaks& peaks, const TCancelFlag* cancel) {
    TEntryContent content;
    if (!content.Open(archive, slot)) {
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
