// The peaks of a 10-minute sound (44,100 Hz 16-bit stereo, 106 MB) for a strip of 1,000 pixel
// columns, against one pass that only adds up the same bytes (the least any reader of them
// does), both from memory, best of five rounds each.
#include "archive/SoundPeaks.h"
#include "archive/SoundStream.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Builds a WAV file in memory, then times two ways of going through it: adding up its bytes in
// blocks, and computing its peaks. Both read through the same kind of memory reader, so their
// ratio shows what the peaks cost beyond reading. Nothing is printed as a result unless the last
// peaks round succeeded with the full frame count.
constexpr int Rate = 44100;
constexpr int Channels = 2;
constexpr int Seconds = 600;
constexpr int Columns = 1000;
constexpr int Rounds = 5;

// Appends v lowest byte first, the order WAV headers use, whatever the machine's own byte order.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    }
}

// The 44-byte header is followed by 26,460,000 frames of 4 bytes, 105,840,000 in all, which still
// fits the 32-bit size fields.
std::vector<std::uint8_t> TenMinutes() {
    const std::uint32_t frames = Rate * Seconds;
    const std::uint32_t data = frames * Channels * 2;
    std::vector<std::uint8_t> wav;
    wav.reserve(44 + data);
    const auto id = [&](const char* text) {
        for (int i = 0; i < 4; ++i) {
            wav.push_back(static_cast<std::uint8_t>(text[i]));
        }
    };
    id("RIFF");
    Put32(wav, 36 + data);
    id("WAVE");
    id("fmt ");
    Put32(wav, 16);
    // Two 16-bit fields in one write: format 1 (PCM) in the low half, 2 channels in the high half,
    // giving bytes 01 00 02 00.
    Put32(wav, 1 | Channels << 16);
    Put32(wav, Rate);
    Put32(wav, Rate * Channels * 2);
    // Again two fields: 4 bytes a frame, then 16 bits a sample.
    Put32(wav, (Channels * 2) | 16 << 16);
    id("data");
    Put32(wav, data);
    // A fixed seed gives the same samples on every run; the unsigned arithmetic wraps by
    // definition.
    std::uint32_t noise = 1;
    for (std::uint32_t i = 0; i < frames * Channels; ++i) {
        noise = noise * 1664525u + 1013904223u;
        // The upper half is taken because the low bits of such a generator repeat after short
        // periods.
        const auto sample = static_cast<std::uint16_t>(noise >> 16);
        wav.push_back(static_cast<std::uint8_t>(sample));
        wav.push_back(static_cast<std::uint8_t>(sample >> 8));
    }
    return wav;
}

// Keeps the shortest round, since other load on the machine can only lengthen one; the starting
// value just has to exceed any real round.
template <class F> double Best(F&& run) {
    double best = 1e9;
    for (int round = 0; round < Rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        run();
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

} // namespace

int main() {
    const std::vector<std::uint8_t> wav = TenMinutes();
    // Grows over all rounds; printing a value derived from it keeps the compiler from dropping the
    // summing loop.
    std::uint64_t sum = 0;
    const double baseline = Best([&] {
        qv::TMemoryBytes bytes(wav.data(), wav.size());
        std::vector<std::uint8_t> block(1 << 16);
        for (std::int64_t at = 0; at < bytes.Size();
             at += static_cast<std::int64_t>(block.size())) {
            // The last block is usually short: of 105,840,044 bytes, 1,614 full blocks leave
            // 64,940.
            const auto n = static_cast<std::size_t>(
                std::min<std::int64_t>(static_cast<std::int64_t>(block.size()), bytes.Size() - at));
            bytes.Read(at, block.data(), n);
            for (std::size_t i = 0; i < n; ++i) {
                sum += block[i];
            }
        }
    });
    qv::TSoundPeaks peaks;
    std::string problem;
    const double peaksTime = Best([&] {
        qv::TMemoryBytes bytes(wav.data(), wav.size());
        problem = qv::ComputePeaks(bytes, "ten-minutes.wav", Columns, peaks);
    });
    // The frame count also catches a run that reported no problem but covered only part of the
    // sound.
    if (!problem.empty() || peaks.Frames != static_cast<std::int64_t>(Rate) * Seconds) {
        std::fprintf(stderr, "peaks failed: %s\n", problem.c_str());
        return 1;
    }
    std::printf("10-minute 44100 Hz 16-bit stereo, %d columns (best of %d)\n", Columns, Rounds);
    std::printf("  read and add the bytes: %.3f s (checksum %llu)\n", baseline,
                static_cast<unsigned long long>(sum % 1000));
    std::printf("  peaks:                  %.3f s, %.2f times the baseline (aim: under 0.2 s)\n",
                peaksTime, peaksTime / baseline);
    return 0;
}
