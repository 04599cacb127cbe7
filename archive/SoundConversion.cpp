/*
 * Turns a sound into a WAV file held in memory, with a chosen sample format, channel count and
 * rate. Decoded blocks of floats pass through channel mapping, then a resampler if the rates
 * differ, then a quantiser that rounds them to integers for libsndfile, which writes into the
 * caller's vector through callbacks. Mapping comes first, so the resampler works on the target's
 * channels; it must be drained once the input has ended. The header is final only when the
 * libsndfile handle is closed. Problems come back as message texts, and an empty text means
 * success.
 */
#include "archive/SoundConversion.h"

#include "archive/AggFormat.h"
#include "archive/SoundDecoder.h"
#include "archive/SoundStream.h"
#include "platform/BinaryFile.h"

#include <sndfile.h>
#include <soxr.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <random>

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

// Target channel c of a frame of from channels: mono goes to every channel; more channels than
// the target are averaged into channel (source % target); fewer are repeated.
void MapChannels(const float* in, int from, float* out, int to) {
    // Equal counts are copied as they stand, so channel order is kept.
    if (from == to) {
        std::copy(in, in + from, out);
        return;
    }
    if (from < to) {
        for (int c = 0; c < to; ++c) {
            // Going from 2 to 4 channels gives 0, 1, 0, 1.
            out[c] = in[c % from];
        }
        return;
    }
    for (int c = 0; c < to; ++c) {
        float sum = 0;
        int count = 0;
        // Going from 6 to 2 channels, target 0 averages sources 0, 2 and 4, and target 1 averages
        // 1, 3 and 5. Since c is below to, and to is below from, count is at least 1 at the
        // division. Averaging rather than summing keeps the result within the range of the inputs.
        for (int s = c; s < from; s += to) {
            sum += in[s];
            ++count;
        }
        out[c] = sum / static_cast<float>(count);
    }
}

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

// Resamples frames of interleaved floats from one rate to the other (libsoxr, high quality) and
// hands what comes out to a quantiser as it comes.
class TResampler {
public:
    TResampler(TQuantiser& quantiser, int channels) : Quantiser(quantiser), Channels(channels) {}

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
        // No output is normal while the filter is still filling, and counts as success.
        return frames == 0 || Quantiser.Write(Out.data(), static_cast<std::int64_t>(frames));
    }

    TQuantiser& Quantiser;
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
    return {format.FormatTag, format.BitsPerSample, format.Channels, format.SampleRate};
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

// The conversion; what it left in out on failure is the caller's to drop (libsndfile writes the
// header again once its file is closed, after the problem was found).
std::string ConvertInto(ISoundBytes& bytes, const std::string& name, const TTargetFormat& target,
                        std::vector<std::uint8_t>& out, const TCancelFlag* cancel) {
    if (!CanConvertTo(target)) {
        return NotConvertibleMessage(name);
    }
    TSoundDecoder decoder(bytes);
    if (std::string problem = decoder.Open(name); !problem.empty()) {
        return problem;
    }
    const int from = decoder.Channels();
    const int to = target.Channels;

    // Declared before the handle, so it is destroyed after it: on an early return the handle still
    // closes into a live buffer.
    TMemoryOut memory{out};
    SF_VIRTUAL_IO io{TMemoryOut::Length, TMemoryOut::Seek, TMemoryOut::Read, TMemoryOut::Write,
                     TMemoryOut::Tell};
    SF_INFO outInfo{};
    outInfo.samplerate = target.SampleRate;
    outInfo.channels = to;
    outInfo.format = SF_FORMAT_WAV | SubFormatOf(target);
    std::unique_ptr<SNDFILE, TSndfileCloser> sound(
        sf_open_virtual(&io, SFM_WRITE, &outInfo, &memory));
    if (!sound) {
        return NotConvertibleMessage(name);
    }
    // The game's files carry no PEAK chunk, nor anything else beyond fmt, fact and data.
    sf_command(sound.get(), SFC_SET_ADD_PEAK_CHUNK, nullptr, SF_FALSE);

    TQuantiser quantiser(sound.get(), target);
    std::optional<TResampler> resampler;
    // Start runs on the resampler just made. Equal rates skip both and leave the optional empty,
    // which the loop and the drain test for.
    if (decoder.SampleRate() != target.SampleRate &&
        !resampler.emplace(quantiser, to)
             .Start(decoder.SampleRate(), target.SampleRate, BlockFrames)) {
        return NotConvertibleMessage(name);
    }
    const auto failed = [&] {
        return memory.Overflow ? "File too large " + name : NotConvertibleMessage(name);
    };
    std::vector<float> in(static_cast<std::size_t>(BlockFrames * from));
    std::vector<float> mapped(static_cast<std::size_t>(BlockFrames * to));
    for (;;) {
        if (cancel != nullptr && cancel->IsRequested()) {
            return ConversionCancelled;
        }
        const std::int64_t got = decoder.ReadFloat(in.data(), BlockFrames);
        // Reading stops here at the end of the sound and on a failure alike; EndProblem tells them
        // apart after the loop.
        if (got <= 0) {
            break;
        }
        for (std::int64_t f = 0; f < got; ++f) {
            MapChannels(in.data() + f * from, from, mapped.data() + f * to, to);
        }
        if (!(resampler ? resampler->Feed(mapped.data(), got)
                        : quantiser.Write(mapped.data(), got))) {
            return failed();
        }
    }
    if (std::string problem = decoder.EndProblem(name); !problem.empty()) {
        return problem;
    }
    // The tail has to reach the quantiser before the handle is closed, or the end of the sound
    // would be missing.
    if (resampler && !resampler->Drain()) {
        return failed();
    }
    // Closing writes the header with the final sizes.
    sound.reset();
    // Looked at again because closing writes too, and could pass the limit after the last block
    // went through.
    if (memory.Overflow) {
        return "File too large " + name;
    }
    return {};
}

} // namespace

std::string ConvertSound(ISoundBytes& bytes, const std::string& name, const TTargetFormat& target,
                         std::vector<std::uint8_t>& out, const TCancelFlag* cancel) {
    out.clear();
    std::string problem = ConvertInto(bytes, name, target, out, cancel);
    if (!problem.empty()) {
        // ConvertInto has returned, so its handle is closed and nothing more can be written:
        // clearing here leaves no partial file behind.
        out.clear();
    }
    return problem;
}

std::string ConvertSoundFile(const std::string& path, const TTargetFormat& target,
                             std::vector<std::uint8_t>& out, const TCancelFlag* cancel) {
    TFileBytes bytes;
    if (std::string problem = bytes.Open(path); !problem.empty()) {
        return problem;
    }
    // The path serves as the sound's name in messages.
    return ConvertSound(bytes, path, target, out, cancel);
}

// True for a file that the decoder opens and that is not WAV. One that cannot be read or decoded
// gives false, without saying why.
bool IsOtherSoundFile(const std::string& path) {
    TFileBytes bytes;
    if (!bytes.Open(path).empty()) {
        return false;
    }
    TSoundDecoder decoder(bytes);
    return decoder.Open(path).empty() && !decoder.IsWav();
}

} // namespace qv
