/*
 * Makes the sound files that tests pack and inspect, along with contents that only resemble sound.
 * A table row describes each kind; MakeSound sends it either to libsndfile, which writes a sine
 * into memory through five callbacks, or to a maker of non-WAV bytes. One further maker rearranges
 * a finished WAV so that its fmt chunk lies near byte 8192. The contents are the same on each run,
 * as they rest on formulas and fixed seeds, not on random input.
 */
#include "tests/support/WavFixtures.h"

#include "archive/AggFormat.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace qvtest {

namespace {

// A growing file in memory for libsndfile to write into.
struct TMemoryFile {
    TBytes Bytes;
    // Shared by reads and writes, as in a file with a single cursor. It may lie beyond the end
    // after a seek.
    sf_count_t Position = 0;
};

sf_count_t MemLength(void* user) {
    return static_cast<sf_count_t>(static_cast<TMemoryFile*>(user)->Bytes.size());
}
sf_count_t MemSeek(sf_count_t offset, int whence, void* user) {
    auto& m = *static_cast<TMemoryFile*>(user);
    const sf_count_t base = whence == SEEK_CUR   ? m.Position
                            : whence == SEEK_END ? static_cast<sf_count_t>(m.Bytes.size())
                                                 : 0;
    // Not clamped to the size: a later write fills the gap with zeros, and a read finds nothing
    // there.
    m.Position = base + offset;
    return m.Position;
}
sf_count_t MemRead(void* out, sf_count_t count, void* user) {
    auto& m = *static_cast<TMemoryFile*>(user);
    const sf_count_t size = static_cast<sf_count_t>(m.Bytes.size());
    // Past the end the difference is negative, so the lower bound turns it into a read of 0 bytes.
    const sf_count_t n = std::max<sf_count_t>(0, std::min(count, size - m.Position));
    std::memcpy(out, m.Bytes.data() + m.Position, static_cast<std::size_t>(n));
    m.Position += n;
    return n;
}
sf_count_t MemWrite(const void* data, sf_count_t count, void* user) {
    auto& m = *static_cast<TMemoryFile*>(user);
    const auto end = static_cast<std::size_t>(m.Position + count);
    // Grows only when the write passes the end. When libsndfile goes back to complete the header,
    // those bytes are overwritten in place and the samples behind them stay.
    if (m.Bytes.size() < end) {
        m.Bytes.resize(end);
    }
    std::memcpy(m.Bytes.data() + m.Position, data, static_cast<std::size_t>(count));
    m.Position += count;
    return count;
}
sf_count_t MemTell(void* user) {
    return static_cast<TMemoryFile*>(user)->Position;
}

TBytes WriteTone(int format, int channels, int rate, sf_count_t frames) {
    TMemoryFile file;
    SF_VIRTUAL_IO io{MemLength, MemSeek, MemRead, MemWrite, MemTell};
    SF_INFO info{};
    info.format = format;
    info.channels = channels;
    info.samplerate = rate;
    // The library keeps the address of file and hands it to the callbacks, so file must stay in
    // place until sf_close.
    SNDFILE* sound = sf_open_virtual(&io, SFM_WRITE, &info, &file);
    if (sound == nullptr) {
        throw std::runtime_error(std::string("libsndfile cannot write: ") + sf_strerror(nullptr));
    }
    std::vector<short> samples(static_cast<std::size_t>(frames * channels));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        // The sine advances per sample, not per frame: in stereo, left and right take neighbouring
        // values of one curve, and each channel moves by 0.1 radian per frame. The peak of 8000
        // stays well within 16 bits.
        samples[i] = static_cast<short>(8000 * std::sin(static_cast<double>(i) * 0.05));
    }
    sf_writef_short(sound, samples.data(), frames);
    // Closing writes what is still buffered and the final header sizes, so the bytes are complete
    // only after it.
    sf_close(sound);
    return file.Bytes;
}

TBytes NotWav() {
    TBytes bytes = PatternBytes(12000, 7);
    const char head[] = "OggS not a wave";
    // sizeof counts the closing NUL, so 16 of the 12000 pattern bytes are replaced.
    std::copy(head, head + sizeof head, bytes.begin());
    return bytes;
}

// A RIFF file of another form: the header of a WAV, but no WAVE inside.
TBytes RiffNotWave() {
    TBytes bytes = PatternBytes(10000, 9);
    std::memcpy(bytes.data(), "RIFF", 4);
    // A RIFF size leaves out the tag and the size field themselves: 10000 bytes give 9992.
    qv::PutLE32(bytes.data() + 4, static_cast<std::uint32_t>(bytes.size() - 8));
    std::memcpy(bytes.data() + 8, "AVI LIST", 8);
    return bytes;
}

} // namespace

const std::vector<TWavKind>& WavKinds() {
    // The ADPCM rows expect more time than they ask for (1.01 s for 1.0, 0.55 s for 0.5), because
    // ADPCM is stored in whole blocks and the last one is filled up. Rows with format 0 are not
    // written by libsndfile.
    static const std::vector<TWavKind> kinds = {
        {"pcm8-mono-22050", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 22050, 0.5, true, 1, 8,
         "PCM 8-bit mono 22050 Hz 0.50 s"},
        {"pcm16-mono-22050", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 22050, 0.25, true, 1, 16,
         "PCM 16-bit mono 22050 Hz 0.25 s"},
        {"pcm16-stereo-22050", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 22050, 1.25, true, 1, 16,
         "PCM 16-bit stereo 22050 Hz 1.25 s"},
        {"pcm16-stereo-44100", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 0.1, true, 1, 16,
         "PCM 16-bit stereo 44100 Hz 0.10 s"},
        {"pcm8-mono-44100", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 44100, 0.25, true, 1, 8,
         "PCM 8-bit mono 44100 Hz 0.25 s"},
        {"ima-adpcm-mono-22050", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 1, 22050, 1.0, true, 0x11, 4,
         "IMA ADPCM 4-bit mono 22050 Hz 1.01 s"},
        {"ms-adpcm-stereo-22050", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 2, 22050, 0.5, true, 2, 4,
         "MS ADPCM 4-bit stereo 22050 Hz 0.55 s"},
        {"extensible-pcm16-stereo-44100", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 2, 44100, 0.1, true,
         1, 16, "PCM extensible 16-bit stereo 44100 Hz 0.10 s"},
        {"aiff-pcm16-mono-22050", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, 1, 22050, 0.25, false, 0, 0,
         "not WAV"},
        {"riff-not-wave", 0, 0, 0, 0, false, 0, 0, "not WAV"},
        {"not-riff", 0, 0, 0, 0, false, 0, 0, "not WAV"},
    };
    return kinds;
}

// The reference points into the static table, so it stays valid; an unknown label throws.
const TWavKind& WavKind(const std::string& label) {
    for (const TWavKind& kind : WavKinds()) {
        if (kind.Label == label) {
            return kind;
        }
    }
    throw std::invalid_argument("no sound fixture " + label);
}

TBytes MakeEncodedTone(int sndFileFormat, int channels, int sampleRate, std::int64_t frames) {
    return WriteTone(sndFileFormat, channels, sampleRate, static_cast<sf_count_t>(frames));
}

TBytes MakeSound(const TWavKind& kind) {
    // Must come before the test for format 0, which this kind also has and which would give it the
    // other content.
    if (kind.Label == "riff-not-wave") {
        return RiffNotWave();
    }
    if (kind.SndFileFormat == 0) {
        return NotWav();
    }
    // Rounds to the nearest frame, halves upwards: 0.25 s at 22050 Hz is 5512.5 and becomes 5513.
    const auto frames = static_cast<sf_count_t>(std::lround(kind.Seconds * kind.SampleRate));
    return WriteTone(kind.SndFileFormat, kind.Channels, kind.SampleRate, frames);
}

TBytes WavWithFmtNear8192(std::size_t size) {
    constexpr std::size_t RiffHead = 12, ChunkHead = 8, FmtBody = 16, JunkAt = 12;
    constexpr std::size_t WantedFmt = 8184; // the fmt body then opens at content byte 8192
    // Comes to 53 bytes, so the floor of 64 decides.
    const std::size_t smallest = RiffHead + ChunkHead + FmtBody + ChunkHead + 1 + ChunkHead;
    if (size < std::max<std::size_t>(smallest, 64)) {
        throw std::invalid_argument("WAV fixture too small");
    }
    // fmt as late as leaves one data byte, on an even offset, after a JUNK chunk of its own.
    std::size_t fmtAt = std::min(WantedFmt, size - (ChunkHead + FmtBody + ChunkHead + 1));
    // RIFF chunks start on even offsets. For size 64 the limit of 31 becomes 30, which leaves 10
    // bytes of JUNK and 2 of data; for size 10000, fmt stays at 8184 with 8164 of JUNK and 1784 of
    // data. JUNK's length is thus even and needs no pad byte.
    fmtAt &= ~std::size_t{1};
    const std::size_t junk = fmtAt - JunkAt - ChunkHead;
    const std::size_t data = size - fmtAt - ChunkHead - FmtBody - ChunkHead;
    TBytes plain =
        WriteTone(SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 11025, static_cast<sf_count_t>(data));
    // libsndfile writes fmt right after the RIFF header; put the JUNK chunk before it.
    TBytes out;
    out.reserve(plain.size() + ChunkHead + junk);
    out.insert(out.end(), plain.begin(), plain.begin() + JunkAt);
    std::uint8_t head[ChunkHead];
    std::memcpy(head, "JUNK", 4);
    qv::PutLE32(head + 4, static_cast<std::uint32_t>(junk));
    out.insert(out.end(), head, head + ChunkHead);
    out.insert(out.end(), junk, 0);
    out.insert(out.end(), plain.begin() + JunkAt, plain.end());
    out.resize(size, 0); // a pad byte that libsndfile added to odd data, or none
    // libsndfile wrote this size for the file without JUNK, so it is set again once the final
    // length is known.
    qv::PutLE32(out.data() + 4, static_cast<std::uint32_t>(out.size() - 8));
    return out;
}

std::string WriteSound(const TTempFolder& folder, const TWavKind& kind, const std::string& name) {
    // The default name ends in .wav for every kind, also for AIFF and for the contents that are
    // not sound, so the extension says nothing about the bytes.
    const std::string path = folder.File(name.empty() ? kind.Label + ".wav" : name);
    WriteBytes(path, MakeSound(kind));
    return path;
}

} // namespace qvtest
