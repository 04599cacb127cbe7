/*
 * Works out what format a sound has from its first bytes, for archive entries and for files on
 * disk. The fmt chunk is parsed here and gives the tag, width and block size, while libsndfile,
 * opened on the same bytes under a read budget, gives channels, rate and length. Bytes without a
 * usable RIFF WAVE fmt chunk go down a second path, which sniffs the start before libsndfile may
 * open them. A failure on either path shows only as a TSoundFormat left without IsWav or Codec
 * being set.
 */
#include "archive/SoundFormat.h"

#include "archive/EntryContent.h"
#include "archive/SoundStream.h"

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>

namespace qv {

namespace {

constexpr int TagPcm = 0x0001;
constexpr int TagExtensible = 0xFFFE;
constexpr std::size_t RiffHeaderSize = 12;
constexpr std::size_t ChunkIdSize = 8;  // id and size
constexpr std::size_t FmtBaseSize = 16; // WAVEFORMAT and wBitsPerSample
constexpr std::size_t FmtExtensibleSize = 40;
// Bounds the walk by count as well as by file size: an empty chunk moves it on by only 8 bytes, so
// a long file of them would otherwise cost a read for each.
constexpr int MaxChunksBeforeFmt = 256;
constexpr std::size_t FileBufferSize = 4096;

// The standard sub-format GUIDs: a 16-bit tag, then these 14 bytes.
constexpr std::array<std::uint8_t, 14> SubFormatGuidTail = {
    0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// Little-endian and unsigned: the bytes widen to int before the shift, so the result is 0 to
// 65535. Bytes 11 00 give 0x0011.
int Get16(const std::uint8_t* p) {
    return p[0] | p[1] << 8;
}

// The fields as the file states them, with no range check; ReadSoundFormat bounds them before use.
// Tag is already the sub-format's where an extensible chunk names a standard one.
struct TFmtChunk {
    int Tag = 0;
    int Channels = 0;
    int BlockAlign = 0;
    int Bits = 0;
    bool Extensible = false;
};

// The fmt chunk of RIFF WAVE content, found by walking the chunks from the start.
std::optional<TFmtChunk> FindFmtChunk(ISoundBytes& bytes) {
    std::uint8_t riff[RiffHeaderSize];
    if (!bytes.Read(0, riff, sizeof riff) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0) {
        return std::nullopt;
    }
    std::int64_t at = RiffHeaderSize;
    for (int chunk = 0; chunk < MaxChunksBeforeFmt; ++chunk) {
        std::uint8_t head[ChunkIdSize];
        if (!bytes.Read(at, head, sizeof head)) {
            return std::nullopt;
        }
        const std::int64_t size = GetLE32(head + 4);
        if (std::memcmp(head, "fmt ", 4) == 0) {
            if (size < static_cast<std::int64_t>(FmtBaseSize)) {
                return std::nullopt;
            }
            // Zero-filled because a chunk may be shorter than the buffer: one of 18 bytes fills 18
            // and leaves 22 zeros. A longer chunk is clipped to 40 bytes, the extensible layout.
            std::uint8_t fmt[FmtExtensibleSize] = {};
            const auto wanted = static_cast<std::size_t>(
                std::min<std::int64_t>(size, static_cast<std::int64_t>(FmtExtensibleSize)));
            if (!bytes.Read(at + ChunkIdSize, fmt, wanted)) {
                return std::nullopt;
            }
            TFmtChunk found;
            found.Tag = Get16(fmt);
            found.Channels = Get16(fmt + 2);
            found.BlockAlign = Get16(fmt + 12);
            found.Bits = Get16(fmt + 14);
            // The GUID starts at offset 24, its first two bytes being the real tag and the tail
            // following at 26. With 01 00 there, Tag becomes 1 and Extensible stays true. A short
            // chunk or a foreign GUID keeps 0xFFFE as Tag.
            if (found.Tag == TagExtensible) {
                found.Extensible = true;
                if (wanted == FmtExtensibleSize &&
                    std::equal(SubFormatGuidTail.begin(), SubFormatGuidTail.end(), fmt + 26)) {
                    found.Tag = Get16(fmt + 24);
                }
            }
            return found;
        }
        // The size excludes the 8-byte header and the pad byte that follows an odd-sized body:
        // size 5 moves on by 8 + 5 + 1 = 14. Without the pad, the next header would be read one
        // byte early.
        at += static_cast<std::int64_t>(ChunkIdSize) + size + (size & 1);
    }
    return std::nullopt;
}

} // namespace

std::string FormatTagName(int tag) {
    switch (tag) {
    case 0x0001:
        return "PCM";
    case 0x0002:
        return "MS ADPCM";
    case 0x0003:
        return "float";
    case 0x0006:
        return "A-law";
    case 0x0007:
        return "u-law";
    case 0x0011:
        return "IMA ADPCM";
    case 0x0031:
        return "GSM 6.10";
    case 0x0055:
        return "MPEG Layer 3";
    case TagExtensible:
        return "extensible";
    default:
        break;
    }
    // The longest result, "format 0xFFFF", takes 14 bytes with its terminator; the mask keeps the
    // number to four digits.
    char text[16];
    std::snprintf(text, sizeof text, "format 0x%04X", static_cast<unsigned>(tag) & 0xFFFFu);
    return text;
}

std::string TSoundFormat::Describe() const {
    if (!IsWav && Codec.empty()) {
        return "not WAV";
    }
    const std::string channels = Channels == 1   ? "mono"
                                 : Channels == 2 ? "stereo"
                                                 : std::to_string(Channels) + " channels";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f s", Seconds);
    if (!IsWav) {
        return Codec + (BitsPerSample > 0 ? " " + std::to_string(BitsPerSample) + "-bit " : " ") +
               channels + " " + std::to_string(SampleRate) + " Hz " + seconds;
    }
    // The tag test avoids "extensible extensible" when the sub-format could not be resolved and
    // the tag name already says it.
    return FormatTagName(FormatTag) +
           (Extensible && FormatTag != TagExtensible ? " extensible" : "") + " " +
           std::to_string(BitsPerSample) + "-bit " + channels + " " + std::to_string(SampleRate) +
           " Hz " + seconds;
}

// BlockAlign, Extensible and Seconds are left out, so two ADPCM sounds that differ only in block
// size count as the same format.
bool TSoundFormat::SameFormat(const TSoundFormat& other) const {
    if (!IsWav && !other.IsWav) {
        return true; // the codec of a sound file that is no WAV is not the entry's format
    }
    return IsWav == other.IsWav && FormatTag == other.FormatTag && Channels == other.Channels &&
           SampleRate == other.SampleRate && BitsPerSample == other.BitsPerSample;
}

namespace {

// The codec of a sound that libsndfile reads and that is no RIFF WAVE; empty for others.
std::string CodecName(int format, int& bits) {
    // Stays 0 for codecs without a fixed sample width, such as MP3 or Vorbis, and Describe then
    // omits the width. It may be set even when the returned name is empty, so the caller has to
    // clear it.
    bits = 0;
    const int sub = format & SF_FORMAT_SUBMASK;
    switch (sub) {
    case SF_FORMAT_PCM_S8:
        bits = 8;
        break;
    case SF_FORMAT_PCM_16:
        bits = 16;
        break;
    case SF_FORMAT_PCM_24:
        bits = 24;
        break;
    case SF_FORMAT_PCM_32:
        bits = 32;
        break;
    default:
        break;
    }
    switch (format & SF_FORMAT_TYPEMASK) {
    case SF_FORMAT_FLAC:
        return "FLAC";
    case SF_FORMAT_OGG:
        return sub == SF_FORMAT_OPUS ? "Opus" : sub == SF_FORMAT_VORBIS ? "Ogg Vorbis" : "Ogg";
    case SF_FORMAT_MPEG:
        return "MP3";
    default:
        return {};
    }
}

// The length of the MPEG audio frame whose 4-byte header is at head; 0 when it is no header.
std::int64_t MpegFrameLength(const std::uint8_t* head) {
    if (head[0] != 0xFF || (head[1] & 0xE0) != 0xE0) {
        return 0;
    }
    const int version = (head[1] >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = (head[1] >> 1) & 3;   // 3: Layer I, 2: Layer II, 1: Layer III
    const int bitrateIndex = head[2] >> 4;
    const int rateIndex = (head[2] >> 2) & 3;
    // Reserved values are refused, and so is bitrate index 0 (free format), which gives no length.
    // This also keeps the table lookups below in range: bitrateIndex - 1 is 0 to 13 and rateIndex
    // 0 to 2.
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) {
        return 0;
    }
    static constexpr int Kbps[5][14] = {
        {32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448}, // MPEG-1 Layer I
        {32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},    // MPEG-1 Layer II
        {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},     // MPEG-1 Layer III
        {32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},    // MPEG-2 Layer I
        {8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},         // MPEG-2 II, III
    };
    static constexpr int Rates[3] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const int row = mpeg1 ? 3 - layer : (layer == 3 ? 3 : 4);
    const std::int64_t bitrate = std::int64_t{Kbps[row][bitrateIndex - 1]} * 1000;
    // MPEG-2 halves the MPEG-1 rate and MPEG-2.5 quarters it: 44100 becomes 22050 or 11025.
    const std::int64_t rate = Rates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const int padding = (head[2] >> 1) & 1;
    if (layer == 3) {
        return (12 * bitrate / rate + padding) * 4;
    }
    // Layer III below MPEG-1 has half the samples per frame, hence 72. The header FF FB 90 means
    // 128 kbit/s at 44100 Hz: 144 * 128000 / 44100 rounds down to 417 bytes, or 418 with padding.
    return (layer == 1 && !mpeg1 ? 72 : 144) * bitrate / rate + padding;
}

// What the sound library reads of a sound's header within the read budget; none when it cannot
// open the sound.
std::optional<SF_INFO> OpenedSoundInfo(ISoundBytes& bytes) {
    TSoundStream stream(bytes, ReadBudget);
    SF_INFO info{};
    SNDFILE* sound = stream.Open(info);
    if (sound == nullptr) {
        return std::nullopt;
    }
    // Closed while stream, which the handle reads through, is still alive; info is a plain copy
    // that outlasts both.
    sf_close(sound);
    return info;
}

// The codec, channels, rate, width and duration of a sound file that is no WAV.
TSoundFormat ReadOtherSoundFormat(ISoundBytes& bytes) {
    TSoundFormat format;
    if (!MayHoldOtherSound(bytes)) {
        return format;
    }
    const std::optional<SF_INFO> opened = OpenedSoundInfo(bytes);
    if (!opened) {
        return format;
    }
    const SF_INFO& info = *opened;
    if (info.channels < 1 || info.channels > MaxSoundChannels || info.samplerate <= 0) {
        return format;
    }
    format.Codec = CodecName(info.format, format.BitsPerSample);
    // CodecName sets the width before it looks at the container, so a container it does not name
    // must not leave a width behind.
    if (format.Codec.empty()) {
        format.BitsPerSample = 0;
        return format;
    }
    format.Channels = info.channels;
    format.SampleRate = info.samplerate;
    // An unknown length, which libsndfile may give as SF_COUNT_MAX, leaves Seconds at its default
    // instead of a huge duration.
    if (info.frames > 0 && info.frames < SF_COUNT_MAX) {
        format.Seconds = static_cast<double>(info.frames) / info.samplerate;
    }
    return format;
}

} // namespace

bool MayHoldOtherSound(ISoundBytes& bytes) {
    std::uint8_t head[4];
    if (!bytes.Read(0, head, sizeof head)) {
        return false;
    }
    if (std::memcmp(head, "fLaC", 4) == 0 || std::memcmp(head, "OggS", 4) == 0 ||
        std::memcmp(head, "ID3", 3) == 0) {
        return true;
    }
    // Two bytes of sync are easily met by chance, so a second header must stand exactly where the
    // first frame ends, at offset 417 for a 417-byte frame. Version, layer and rate must agree;
    // the masks let the checksum bit, bitrate and padding differ, as they may from frame to frame.
    const std::int64_t length = MpegFrameLength(head);
    std::uint8_t next[4];
    return length > 0 && bytes.Read(length, next, sizeof next) && MpegFrameLength(next) > 0 &&
           (next[1] & 0xFE) == (head[1] & 0xFE) && (next[2] & 0x0C) == (head[2] & 0x0C);
}

TSoundFormat ReadSoundFormat(ISoundBytes& bytes) {
    TSoundFormat format;
    const std::optional<TFmtChunk> fmt = FindFmtChunk(bytes);
    if (!fmt) {
        return ReadOtherSoundFormat(bytes);
    }
    // Checked before libsndfile opens the bytes. A WAVE refused here or later is not tried as
    // another kind of sound.
    if (fmt->Channels < 1 || fmt->Channels > MaxSoundChannels ||
        static_cast<std::int64_t>(fmt->Channels) * fmt->BlockAlign > MaxChannelBlockBytes) {
        return format;
    }
    const std::optional<SF_INFO> opened = OpenedSoundInfo(bytes);
    if (!opened) {
        return format;
    }
    const SF_INFO& info = *opened;
    const int major = info.format & SF_FORMAT_TYPEMASK;
    if ((major != SF_FORMAT_WAV && major != SF_FORMAT_WAVEX) || info.samplerate <= 0 ||
        info.channels <= 0) {
        return format;
    }
    // Set only once the chunk and libsndfile both accept the sound, so each earlier return hands
    // back an untouched format.
    format.IsWav = true;
    format.FormatTag = fmt->Tag;
    format.Extensible = fmt->Extensible;
    format.Channels = info.channels;
    format.SampleRate = info.samplerate;
    format.BitsPerSample = fmt->Bits;
    format.BlockAlign = fmt->BlockAlign;
    if (fmt->Tag == TagPcm && format.BitsPerSample == 0) {
        // Old writers left the width out of PCM; libsndfile's sub-format knows it.
        switch (info.format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_PCM_U8:
            format.BitsPerSample = 8;
            break;
        case SF_FORMAT_PCM_16:
            format.BitsPerSample = 16;
            break;
        case SF_FORMAT_PCM_24:
            format.BitsPerSample = 24;
            break;
        case SF_FORMAT_PCM_32:
            format.BitsPerSample = 32;
            break;
        default:
            break;
        }
    }
    if (info.frames > 0 && info.frames < SF_COUNT_MAX) {
        format.Seconds = static_cast<double>(info.frames) / info.samplerate;
    }
    return format;
}

// A failed open is not reported here; Read finds it through IsOpen and returns a default format.
// The buffer is small because only headers are wanted.
TEntryFormatReader::TEntryFormatReader(const std::string& archivePath) {
    Archive.SetBufferSize(FileBufferSize);
    Archive.OpenRead(archivePath);
}

TSoundFormat TEntryFormatReader::Read(const TOCArray& slot) {
    TEntryContent content;
    if (!Archive.IsOpen() || !content.Open(Archive, slot)) {
        return {};
    }
    TEntryBytes bytes(content);
    return ReadSoundFormat(bytes);
}

// Opens the archive anew on each call; for many slots of one archive, keep a TEntryFormatReader
// and call its Read.
TSoundFormat ReadEntryFormat(const std::string& archivePath, const TOCArray& slot) {
    TEntryFormatReader reader(archivePath);
    return reader.Read(slot);
}

TSoundFormat ReadFileFormat(const std::string& path) {
    TFileBytes bytes;
    // The open's message is dropped, so a file that cannot be opened looks the same to the caller
    // as one that is no sound.
    if (!bytes.Open(path, FileBufferSize).empty()) {
        return {};
    }
    return ReadSoundFormat(bytes);
}

} // namespace qv
