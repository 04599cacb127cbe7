#include "archive/SoundConversion.h"

#include "archive/AggFormat.h"
#include "archive/ChannelMix.h"
#include "archive/SoundDecoder.h"
#include "archive/SoundPeaks.h"
#include "archive/SoundStream.h"
#include "platform/BinaryFile.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>

namespace qv {

namespace {

constexpr int TagPcm = 0x0001;
constexpr int TagMsAdpcm = 0x0002;
constexpr int TagImaAdpcm = 0x0011;
// Frames decoded per round. It sizes the decode and mapping buffers and the resampler's output,
// and sets how much work lies between two looks at the cancel flag.
constexpr std::int64_t BlockFrames = 4096;

// libsndfile's sub-format for a target; 0 when there is none.
int SubFormatOf(const TTargetFormat& target) {
    if (target.FormatTag == TagPcm) {
        switch (target.BitsPerSample) {
        case 8:
            return SF_FORMAT_PCM_U8;
        case 16:
            return SF_FORMAT_PCM_16;
        case 24:
            return SF_FORMAT_PCM_24;
        case 32:
            return SF_FORMAT_PCM_32;
        default:
            return 0;
        }
    }
    // Both ADPCM kinds store four bits per sample, so another width is refused before the tag is
    // looked at.
    if (target.BitsPerSample != 4) {
        return 0;
    }
    return target.FormatTag == TagImaAdpcm  ? SF_FORMAT_IMA_ADPCM
           : target.FormatTag == TagMsAdpcm ? SF_FORMAT_MS_ADPCM
                                            : 0;
}

// libsndfile's output: a growing buffer of at most MaxArchiveSize bytes, which libsndfile
// seeks in to write the header again when it closes the file.
struct TMemoryOut {
    // The caller's vector, not a copy: it must outlive the libsndfile handle, which still writes
    // here while it closes.
    std::vector<std::uint8_t>& Bytes;
    sf_count_t Position = 0;
    // Set when a write would pass the limit. It lets the conversion tell a file that grew too
    // large from other write failures.
    bool Overflow = false;

    static sf_count_t Length(void* user) {
        return static_cast<sf_count_t>(static_cast<TMemoryOut*>(user)->Bytes.size());
    }
    static sf_count_t Seek(sf_count_t offset, int whence, void* user) {
        auto& m = *static_cast<TMemoryOut*>(user);
        const sf_count_t base = whence == SEEK_CUR   ? m.Position
                                : whence == SEEK_END ? static_cast<sf_count_t>(m.Bytes.size())
                                                     : 0;
        // A refused seek leaves Position as it was. A position beyond the present end is accepted
        // up to the limit; a later write there fills the gap with zeros through resize.
        if (base + offset < 0 || base + offset > MaxArchiveSize) {
            return -1;
        }
        m.Position = base + offset;
        return m.Position;
    }
    static sf_count_t Read(void* out, sf_count_t count, void* user) {
        auto& m = *static_cast<TMemoryOut*>(user);
        const auto size = static_cast<sf_count_t>(m.Bytes.size());
        if (count <= 0 || m.Position >= size) {
            return 0;
        }
        const sf_count_t n = std::min(count, size - m.Position);
        std::memcpy(out, m.Bytes.data() + m.Position, static_cast<std::size_t>(n));
        m.Position += n;
        return n;
    }
    static sf_count_t Write(const void* data, sf_count_t count, void* user) {
        auto& m = *static_cast<TMemoryOut*>(user);
        // Subtracting from the limit keeps Position + count from overflowing. With 10 bytes left,
        // a write of 11 stores nothing and returns 0, which libsndfile sees as a short write.
        if (count < 0 || count > MaxArchiveSize - m.Position) {
            m.Overflow = true;
            return 0;
        }
        const auto end = static_cast<std::size_t>(m.Position + count);
        // The buffer grows but is not cut: going back to rewrite the header at the start leaves
        // the sound data after it in place.
        if (end > m.Bytes.size()) {
            m.Bytes.resize(end);
        }
        std::memcpy(m.Bytes.data() + m.Position, data, static_cast<std::size_t>(count));
        m.Position += count;
        return count;
    }
    static sf_count_t Tell(void* user) { return static_cast<TMemoryOut*>(user)->Position; }
};

struct TSndfileCloser {
    void operator()(SNDFILE* sound) const { sf_close(sound); }
};
struct TSoxrDeleter {
    void operator()(soxr_t resampler) const { soxr_delete(resampler); }
};

// Quantises and writes the samples of frames frames to libsndfile in the target's width. The
// 8-bit grid is dithered with TPDF noise of one step (neither libsndfile, whose dither
// commands do nothing, nor libsoxr, which dithers only its own 16-bit output, does it).
class TQuantiser {
public:
    TQuantiser(SNDFILE* sound, const TTargetFormat& target) : Sound(sound), Target(target) {}

    bool Write(const float* samples, std::int64_t frames) {
        const auto count = static_cast<std::size_t>(frames * Target.Channels);
        // PCM of 24 and 32 bits goes through int, since 16 bits would lose precision. 8-bit and
        // 16-bit PCM and both ADPCM kinds go through short below.
        if (Target.FormatTag == TagPcm && Target.BitsPerSample > 16) {
            Ints.resize(count);
            const bool wide = Target.BitsPerSample == 32;
            const double scale = wide ? 2147483648.0 : 8388608.0;
            for (std::size_t i = 0; i < count; ++i) {
                // The top is scale - 1 because full scale has no positive counterpart in two's
                // complement: at 24 bits a sample of 1.0 becomes 8388607, while -1.0 becomes
                // -8388608. Clamping before the cast matters, as converting an out-of-range double
                // to int is undefined.
                const double v = std::clamp(std::nearbyint(samples[i] * scale), -scale, scale - 1);
                // libsndfile takes ints at full 32-bit scale, so a 24-bit value is moved to the
                // top three bytes: 8388607 becomes 2147483392.
                Ints[i] = wide ? static_cast<int>(v) : static_cast<int>(v) * 256;
            }
            return sf_writef_int(Sound, Ints.data(), frames) == frames;
        }
        Shorts.resize(count);
        const bool eightBit = Target.FormatTag == TagPcm && Target.BitsPerSample == 8;
        for (std::size_t i = 0; i < count; ++i) {
            if (eightBit) {
                // The sum of two uniform values from -0.5 to 0.5 has a triangular spread from -1
                // to 1, in 8-bit steps. A sample of 0.5 gives 64 plus noise, so it is stored as
                // 63, 64 or 65.
                const double v = samples[i] * 128.0 + Noise(Random) + Noise(Random);
                // Rounding to the 8-bit grid happens here, and times 256 puts the value in the
                // high byte of the short: 64 becomes 16384. The low byte stays zero, so libsndfile
                // has nothing left to round when it narrows the sample.
                Shorts[i] =
                    static_cast<std::int16_t>(std::clamp(std::nearbyint(v), -128.0, 127.0) * 256);
            } else {
                Shorts[i] = static_cast<std::int16_t>(
                    std::clamp(std::nearbyint(samples[i] * 32768.0), -32768.0, 32767.0));
            }
        }
        // The count is in frames, not samples; fewer frames taken than given means the write
        // failed.
        return sf_writef_short(Sound, Shorts.data(), frames) == frames;
    }

private:
    // Borrowed: ConvertInto owns the handle, and Write must not be called once it is closed.
    SNDFILE* Sound;
    TTargetFormat Target;
    // Ints and Shorts are members so that their memory is reused from block to block.
    std::vector<int> Ints;
    std::vector<std::int16_t> Shorts;
    // The fixed seed makes the noise start alike in each quantiser, so converting the same sound
    // again gives the same bytes.
    std::minstd_rand Random{0x5157};
    std::uniform_real_distribution<double> Noise{-0.5, 0.5};
};

// Most samples a conversion to a loudness holds before its gain is known: as many bytes of
// floats as an archive may hold.
constexpr std::size_t MaxHeldSamples = static_cast<std::size_t>(MaxArchiveSize) / sizeof(float);

// Where converted frames go: the quantiser, or the store of a conversion to a loudness.
using TFrameSink = std::function<bool(const float* samples, std::int64_t frames)>;

// Resamples frames of interleaved floats from one rate to the other (libsoxr, high quality) and
// hands what comes out to a sink as it comes.
class TResampler {
public:
    TResampler(const TFrameSink& sink, int channels) : Sink(sink), Channels(channels) {}

    // False when libsoxr cannot resample between the rates; blockFrames: the most frames fed at
    // once.
    bool Start(int fromRate, int toRate, std::int64_t blockFrames) {
        soxr_error_t error = nullptr;
        const soxr_io_spec_t ioSpec = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        Soxr.reset(soxr_create(fromRate, toRate, static_cast<unsigned>(Channels), &error, &ioSpec,
                               &quality, nullptr));
        const double ratio = static_cast<double>(toRate) / static_cast<double>(fromRate);
        // Room for what one full block becomes, plus a margin of 64 frames: 4096 frames from 22050
        // to 44100 Hz give 8192 + 64 = 8256. Output that does not fit is no loss, since Feed and
        // Drain call again.
        OutFrames =
            static_cast<std::size_t>(std::ceil(static_cast<double>(blockFrames) * ratio)) + 64;
        Out.resize(OutFrames * static_cast<std::size_t>(Channels));
        return error == nullptr && Soxr != nullptr;
    }

    // Feeds frames frames through; false when resampling or writing failed.
    bool Feed(const float* samples, std::int64_t frames) {
        const auto count = static_cast<std::size_t>(frames);
        std::size_t used = 0;
        while (used < count) {
            std::size_t inDone = 0;
            std::size_t outDone = 0;
            // soxr_process may take just part of the input when the output buffer fills, so the
            // rest is offered again from frame used. Frames are turned into floats by multiplying
            // by Channels.
            if (soxr_process(Soxr.get(), samples + used * static_cast<std::size_t>(Channels),
                             count - used, &inDone, Out.data(), OutFrames, &outDone) != nullptr ||
                !Write(outDone)) {
                return false;
            }
            used += inDone;
            if (inDone == 0 && outDone == 0) {
                break;
            }
        }
        return true;
    }

    // Writes the tail: what the resampler's filter still holds once the input has ended.
    bool Drain() {
        for (;;) {
            std::size_t outDone = 0;
            // A null input tells libsoxr that the sound has ended, so no Feed may follow. The tail
            // can be longer than Out, hence the loop until nothing more comes out.
            if (soxr_process(Soxr.get(), nullptr, 0, nullptr, Out.data(), OutFrames, &outDone) !=
                    nullptr ||
                !Write(outDone)) {
                return false;
            }
            if (outDone == 0) {
                return true;
            }
        }
    }

private:
    bool Write(std::size_t frames) {
        return frames == 0 || Sink(Out.data(), static_cast<std::int64_t>(frames));
    }

    const TFrameSink& Sink;
    int Channels;
    std::unique_ptr<soxr, TSoxrDeleter> Soxr;
    std::vector<float> Out;
    // Capacity of Out in frames; the vector itself holds Channels times as many floats.
    std::size_t OutFrames = 0;
};

} // namespace

// Borrows the wording of TSoundFormat, whose text must contain " Hz " for the cut to work. Adding
// 3 keeps the space and "Hz" but drops the space after them and all that follows.
std::string TTargetFormat::Describe() const {
    TSoundFormat format;
    format.IsWav = true;
    format.FormatTag = FormatTag;
    format.Channels = Channels;
    format.SampleRate = SampleRate;
    format.BitsPerSample = BitsPerSample;
    const std::string text = format.Describe();
    // Without the duration, which a target has none of.
    return text.substr(0, text.rfind(" Hz ") + 3);
}

TTargetFormat TargetFormatOf(const TSoundFormat& format) {
    const bool adpcm = format.FormatTag == TagImaAdpcm || format.FormatTag == TagMsAdpcm;
    return {format.FormatTag, format.BitsPerSample, format.Channels, format.SampleRate,
            adpcm ? format.BlockAlign : 0};
}

bool CanConvertTo(const TTargetFormat& target) {
    if (target.Channels < 1 || target.Channels > MaxSoundChannels || target.SampleRate < 1 ||
        target.SampleRate > MaxSampleRate) {
        return false;
    }
    const int sub = SubFormatOf(target);
    if (sub == 0) {
        return false;
    }
    // libsndfile has the last word on whether the sub-format, rate and channel count go together
    // in a WAV file.
    SF_INFO info{};
    info.samplerate = target.SampleRate;
    info.channels = target.Channels;
    info.format = SF_FORMAT_WAV | sub;
    return sf_format_check(&info) != 0;
}

// Reads rate:bits:channels with an optional :pcm, :ima or :ms, so "22050:16:1" is 16-bit mono PCM
// and "22050:4:1:ima" is IMA ADPCM. Without a tag PCM is assumed, so "22050:4:1" is refused for
// its width. Anything left over after the third number must be a colon and a known tag.
std::optional<TTargetFormat> ParseTargetFormat(const std::string& text) {
    int fields[3] = {};
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    for (int i = 0; i < 3; ++i) {
        const auto [next, error] = std::from_chars(at, end, fields[i]);
        // Catches a missing number and one too large for int; a negative one parses and is refused
        // by CanConvertTo.
        if (error != std::errc{} || next == at) {
            return std::nullopt;
        }
        at = next;
        if (i < 2) {
            if (at == end || *at != ':') {
                return std::nullopt;
            }
            ++at;
        }
    }
    // The fields come in text order, while the struct takes tag, bits, channels, rate.
    TTargetFormat target{TagPcm, fields[1], fields[2], fields[0]};
    if (at != end) {
        if (*at != ':') {
            return std::nullopt;
        }
        const std::string tag(at + 1, end);
        if (tag == "ima") {
            target.FormatTag = TagImaAdpcm;
        } else if (tag == "ms") {
            target.FormatTag = TagMsAdpcm;
        } else if (tag != "pcm") {
            return std::nullopt;
        }
    }
    if (!CanConvertTo(target)) {
        return std::nullopt;
    }
    return target;
}

std::string NotConvertibleMessage(const std::string& name) {
    return "Format not convertible " + name;
}

namespace {

// libsndfile chooses an ADPCM block size from rate times channels alone: 256 bytes below 12000,
// 512 below 23000, 1024 below 44000, 2048 above. The rate it is told is the one of these that
// gives the entry's block; the fmt chunk gets the true rate once the file is written.
int RateForBlock(const TTargetFormat& target) {
    if (target.BitsPerSample != 4) {
        return target.SampleRate;
    }
    const int channels = target.Channels;
    switch (target.BlockAlign) {
    case 256:
        return 8000 / channels;
    case 512:
        return 16000 / channels;
    case 1024:
        return 32000 / channels;
    case 2048:
        return 48000 / channels;
    default:
        return target.SampleRate;
    }
}

constexpr std::size_t FmtRateOffset = 12 + 8 + 4;
constexpr std::size_t FmtBytesPerSecondOffset = FmtRateOffset + 4;
constexpr std::size_t FmtBlockAlignOffset = FmtRateOffset + 8;
constexpr std::size_t FmtSamplesPerBlockOffset = FmtRateOffset + 14;

void Put32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// The true rate in the fmt chunk (libsndfile writes it first: RIFF, WAVE, then fmt).
void SetAdpcmRate(std::vector<std::uint8_t>& wav, int rate) {
    if (wav.size() < FmtSamplesPerBlockOffset + 2) {
        return;
    }
    const std::uint32_t blockAlign = wav[FmtBlockAlignOffset] | wav[FmtBlockAlignOffset + 1] << 8;
    const std::uint32_t perBlock = wav[FmtSamplesPerBlockOffset] | wav[FmtSamplesPerBlockOffset + 1]
                                                                       << 8;
    Put32(wav, FmtRateOffset, static_cast<std::uint32_t>(rate));
    if (perBlock > 0) {
        Put32(wav, FmtBytesPerSecondOffset,
              static_cast<std::uint32_t>(static_cast<std::uint64_t>(rate) * blockAlign / perBlock));
    }
}

// The converted frames of a conversion to a loudness, held in blocks until the gain is known,
// and measured on a thread of their own as they come (the meter's true peak costs about as much
// as the decoding).
class THeldFrames {
public:
    THeldFrames(int channels, int rate)
        : Channels(channels), Meter(channels, rate, SpeakersOf(channels, {}, false)),
          Worker([this] { Measure(); }) {}
    ~THeldFrames() { Stop(); }
    THeldFrames(const THeldFrames&) = delete;
    THeldFrames& operator=(const THeldFrames&) = delete;

    // False when the frames would pass MaxHeldSamples.
    bool Add(const float* samples, std::int64_t frames) {
        const auto count = static_cast<std::size_t>(frames * Channels);
        if (count > MaxHeldSamples - Held) {
            return false;
        }
        Held += count;
        std::vector<float> block(samples, samples + count);
        {
            const std::lock_guard lock(Mutex);
            Blocks.push_back(std::move(block));
        }
        Arrived.notify_one();
        return true;
    }
    // Once every frame was added: the loudness of them all.
    TLoudness Result() {
        Stop();
        return Meter.Result();
    }
    // The blocks, in order, once Result was taken.
    const std::deque<std::vector<float>>& Frames() const { return Blocks; }

private:
    void Measure() {
        std::size_t next = 0;
        for (;;) {
            const float* data = nullptr;
            std::size_t count = 0;
            {
                std::unique_lock lock(Mutex);
                Arrived.wait(lock, [&] { return next < Blocks.size() || Ended; });
                if (next == Blocks.size()) {
                    return;
                }
                // A block does not move once it is in: the deque keeps its elements in place.
                data = Blocks[next].data();
                count = Blocks[next].size();
                ++next;
            }
            Meter.Add(data, static_cast<std::int64_t>(count) / Channels);
        }
    }
    void Stop() {
        {
            const std::lock_guard lock(Mutex);
            Ended = true;
        }
        Arrived.notify_one();
        if (Worker.joinable()) {
            Worker.join();
        }
    }

    int Channels;
    TLoudnessMeter Meter;
    std::size_t Held = 0;
    std::mutex Mutex;
    std::condition_variable Arrived;
    std::deque<std::vector<float>> Blocks;
    bool Ended = false;
    std::thread Worker; // last: it starts once the rest is there
};

// The result file: libsndfile writing RIFF WAVE into bytes in memory, through the quantiser;
// opened anew, it starts the bytes over.
class TWavWriter {
public:
    TWavWriter(std::vector<std::uint8_t>& out, const TTargetFormat& target)
        : Memory{out}, Target(target) {}

    bool Open() {
        Quantiser.reset();
        Sound.reset();
        Memory.Bytes.clear();
        Memory.Position = 0;
        Memory.Overflow = false;
        Info = {};
        Info.samplerate = RateForBlock(Target);
        Info.channels = Target.Channels;
        Info.format = SF_FORMAT_WAV | SubFormatOf(Target);
        Sound.reset(sf_open_virtual(&Io, SFM_WRITE, &Info, &Memory));
        if (!Sound) {
            return false;
        }
        // The game's files carry no PEAK chunk, nor anything else beyond fmt, fact and data.
        sf_command(Sound.get(), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);
        Quantiser.emplace(Sound.get(), Target);
        return true;
    }
    bool Write(const float* samples, std::int64_t frames) {
        return Quantiser->Write(samples, frames);
    }
    // Closing writes the header with the final sizes; false when the bytes overflowed.
    bool Close() {
        Quantiser.reset();
        Sound.reset();
        if (Memory.Overflow) {
            return false;
        }
        if (Info.samplerate != Target.SampleRate) {
            SetAdpcmRate(Memory.Bytes, Target.SampleRate);
        }
        return true;
    }
    bool Overflow() const { return Memory.Overflow; }

private:
    TMemoryOut Memory;
    TTargetFormat Target;
    SF_VIRTUAL_IO Io{TMemoryOut::Length, TMemoryOut::Seek, TMemoryOut::Read, TMemoryOut::Write,
                     TMemoryOut::Tell};
    SF_INFO Info{};
    std::unique_ptr<SNDFILE, TSndfileCloser> Sound;
    std::optional<TQuantiser> Quantiser;
};

// The loudness an ADPCM result may miss its goal by before it is written anew, and the most
// times it is.
constexpr double AdpcmCorrectionDb = 0.1;
constexpr int AdpcmPasses = 4;

// libebur128 finds the true peak by 4-times oversampling (2 times from 96 kHz), which on noise
// can miss a few tenths of a dB of a peak between its points that finer meters (ffmpeg's, at
// 192 kHz) find: the ceiling is kept with this much to spare.
constexpr double TruePeakMarginDb = 0.4;

// The gain that brings before to the goal, lowered where the true peak would pass the ceiling.
TGainReport GainFor(const TLoudness& before, const TLoudnessGoal& goal) {
    TGainReport report;
    report.Before = before;
    if (!before.Lufs) {
        return report; // silence stays silence
    }
    report.GainDb = goal.Lufs - *before.Lufs;
    const double ceiling = goal.CeilingDbtp - TruePeakMarginDb;
    if (before.TruePeakDbtp && *before.TruePeakDbtp + report.GainDb > ceiling) {
        report.ReducedDb = *before.TruePeakDbtp + report.GainDb - ceiling;
        report.GainDb -= report.ReducedDb;
    }
    report.CeilingDbtp = goal.CeilingDbtp;
    report.AfterLufs = *before.Lufs + report.GainDb;
    return report;
}

// The conversion; what it left in out on failure is the caller's to drop (libsndfile writes the
// header again once its file is closed, after the problem was found).
std::string ConvertInto(ISoundBytes& bytes, const std::string& name, const TTargetFormat& target,
                        std::vector<std::uint8_t>& out, const TCancelFlag* cancel,
                        const std::optional<TLoudnessGoal>& goal, TGainReport* report) {
    if (!CanConvertTo(target)) {
        return NotConvertibleMessage(name);
    }
    TSoundDecoder decoder(bytes);
    if (std::string problem = decoder.Open(name); !problem.empty()) {
        return problem;
    }
    const int from = decoder.Channels();
    const int to = target.Channels;
    const TChannelMix mix(from, to, decoder.Speakers());

    TWavWriter writer(out, target);
    // Without a goal, the frames go to the file as they come.
    if (!goal && !writer.Open()) {
        return NotConvertibleMessage(name);
    }
    // With a goal, the converted frames are held (and measured) until the gain is known.
    std::optional<THeldFrames> held;
    if (goal) {
        held.emplace(to, target.SampleRate);
    }
    bool tooLarge = false;
    const TFrameSink sink = [&](const float* samples, std::int64_t frames) {
        if (!held) {
            return writer.Write(samples, frames);
        }
        tooLarge = !held->Add(samples, frames);
        return !tooLarge;
    };
    std::optional<TResampler> resampler;
    if (decoder.SampleRate() != target.SampleRate &&
        !resampler.emplace(sink, to).Start(decoder.SampleRate(), target.SampleRate, BlockFrames)) {
        return NotConvertibleMessage(name);
    }
    const auto failed = [&] {
        return writer.Overflow() || tooLarge ? "File too large " + name
                                             : NotConvertibleMessage(name);
    };
    std::vector<float> in(static_cast<std::size_t>(BlockFrames * from));
    std::vector<float> mapped(static_cast<std::size_t>(BlockFrames * to));
    std::int64_t decoded = 0;
    for (;;) {
        if (cancel != nullptr && cancel->IsRequested()) {
            return ConversionCancelled;
        }
        const std::int64_t got = decoder.ReadFloat(in.data(), BlockFrames);
        if (got <= 0) {
            break;
        }
        decoded += got;
        for (std::int64_t f = 0; f < got; ++f) {
            mix.Apply(in.data() + f * from, mapped.data() + f * to);
        }
        if (!(resampler ? resampler->Feed(mapped.data(), got) : sink(mapped.data(), got))) {
            return failed();
        }
    }
    if (std::string problem = decoder.EndProblem(name); !problem.empty()) {
        return problem;
    }
    // Bytes that decode to no sound at all are no sound to take.
    if (decoded == 0) {
        return DamagedMessage(name);
    }
    if (resampler && !resampler->Drain()) {
        return failed();
    }
    if (!held) {
        return writer.Close() ? std::string() : failed();
    }
    TGainReport gain = GainFor(held->Result(), *goal);
    // The frames held, at a gain, written anew into out.
    const auto encode = [&](double gainDb) {
        const auto factor = static_cast<float>(std::pow(10.0, gainDb / 20.0));
        if (!writer.Open()) {
            return false;
        }
        std::vector<float> block;
        for (const std::vector<float>& frames : held->Frames()) {
            block.assign(frames.begin(), frames.end());
            for (float& sample : block) {
                sample *= factor;
            }
            if (!writer.Write(block.data(), static_cast<std::int64_t>(block.size()) / to)) {
                return false;
            }
        }
        return writer.Close();
    };
    if (!encode(gain.GainDb)) {
        return failed();
    }
    // ADPCM changes a sound's loudness by up to about a LU (its steps lag behind noise) and its
    // true peak by a few tenths of a dB: the result is measured as the game will decode it and
    // written again, a few times at most, with the gain corrected by what the encoding moved.
    const double ceiling = goal->CeilingDbtp - TruePeakMarginDb;
    for (int pass = 0; target.BitsPerSample == 4 && gain.Before.Lufs && pass < AdpcmPasses;
         ++pass) {
        if (cancel != nullptr && cancel->IsRequested()) {
            return ConversionCancelled;
        }
        TMemoryBytes result(out.data(), out.size());
        TSoundPeaks measured;
        if (!ComputePeaks(result, name, 0, measured, cancel, /*loudness=*/true).empty() ||
            !measured.Loudness.Lufs || !measured.Loudness.TruePeakDbtp) {
            break;
        }
        const double full = gain.AfterLufs - *measured.Loudness.Lufs;
        const double room = ceiling - *measured.Loudness.TruePeakDbtp;
        // Never past the ceiling for the loudness's sake.
        const double correction = std::min(full, room);
        if (correction < full) {
            gain.ReducedDb += full - correction;
            gain.AfterLufs -= full - correction;
        }
        if (room >= 0 && std::abs(correction) <= AdpcmCorrectionDb) {
            break;
        }
        gain.GainDb += correction;
        if (!encode(gain.GainDb)) {
            return failed();
        }
    }
    if (report != nullptr) {
        *report = gain;
    }
    return {};
}

} // namespace

std::string ConvertSound(ISoundBytes& bytes, const std::string& name, const TTargetFormat& target,
                         std::vector<std::uint8_t>& out, const TCancelFlag* cancel,
                         const std::optional<TLoudnessGoal>& goal, TGainReport* report) {
    out.clear();
    std::string problem = ConvertInto(bytes, name, target, out, cancel, goal, report);
    if (!problem.empty()) {
        out.clear();
    }
    return problem;
}

std::string ConvertSoundFile(const std::string& path, const TTargetFormat& target,
                             std::vector<std::uint8_t>& out, const TCancelFlag* cancel,
                             const std::optional<TLoudnessGoal>& goal, TGainReport* report) {
    TFileBytes bytes;
    if (std::string problem = bytes.Open(path); !problem.empty()) {
        return problem;
    }
    return ConvertSound(bytes, path, target, out, cancel, goal, report);
}

std::string GainLine(const std::string& name, const TGainReport& report) {
    if (!report.Before.Lufs) {
        return "Gain " + name + ": none (silence)";
    }
    char text[160];
    std::snprintf(text, sizeof text, "%+.1f dB (%s -> %s)", report.GainDb,
                  DescribeLufs(report.Before.Lufs).c_str(), DescribeLufs(report.AfterLufs).c_str());
    std::string line = "Gain " + name + ": " + text;
    if (report.ReducedDb > 0) {
        std::snprintf(text, sizeof text,
                      ", reduced by %.1f dB to keep the true peak at or below %s", report.ReducedDb,
                      DescribeTruePeak(report.CeilingDbtp).c_str());
        line += text;
    }
    return line;
}

bool IsOtherSoundFile(const std::string& path) {
    TFileBytes bytes;
    if (!bytes.Open(path).empty()) {
        return false;
    }
    if (!MayHoldOtherSound(bytes)) {
        return false;
    }
    TSoundDecoder decoder(bytes);
    return decoder.Open(path).empty() && !decoder.IsWav();
}

} // namespace qv
