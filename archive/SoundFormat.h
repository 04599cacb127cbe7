// The sound format of an entry or a WAV file: the WAVE format tag, channels, sample rate, bits
// per sample and duration, read with libsndfile from the first bytes of the content only; of a
// FLAC, Ogg Vorbis, Opus or MP3 sound its codec, channels, rate, width and duration.
//
// The tag is the one the fmt chunk stores; for WAVE_FORMAT_EXTENSIBLE it is the tag of the
// sub-format when the sub-format is one of the standard ones (a GUID that ends like the
// standard KSDATAFORMAT GUIDs), and 0xFFFE otherwise; Extensible then tells that the file was
// written so. BitsPerSample is the stored width from the fmt chunk (4 for the ADPCM formats,
// the container width for WAVE_FORMAT_EXTENSIBLE).
//
// The reader trusts nothing of what it reads: it asks libsndfile only for RIFF WAVE content
// whose fmt chunk it found and whose channels and block size are in bounds, and libsndfile may
// read at most ReadBudget bytes of the content, wherever a header sends it.
#pragma once

#include "archive/EntryTable.h"
#include "platform/BinaryFile.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace qv {

struct TSoundFormat {
    bool IsWav = false; // RIFF WAVE that the reader understood
    int FormatTag = 0;  // WAVE format tag (1 PCM, 2 MS ADPCM, 0x11 IMA ADPCM, 0xFFFE extensible...)
    int Channels = 0;
    int SampleRate = 0;
    int BitsPerSample = 0;
    int BlockAlign = 0;      // the fmt chunk's nBlockAlign
    double Seconds = 0;      // duration
    bool Extensible = false; // stored as WAVE_FORMAT_EXTENSIBLE
    // A sound file that is no WAV: its codec ("FLAC", "Ogg Vorbis", "Opus", "MP3"), with
    // Channels, SampleRate, Seconds and, where the codec stores a width, BitsPerSample.
    std::string Codec;
    // One short line, e.g. "PCM 16-bit stereo 22050 Hz 1.25 s", "FLAC 24-bit stereo 48000 Hz
    // 0.60 s", or "not WAV".
    std::string Describe() const;
    // Same tag, channels, rate and bits (and both WAV or both not).
    bool SameFormat(const TSoundFormat& other) const;
};

// The name of a WAVE format tag ("PCM", "IMA ADPCM", ...; "format 0x0160" for others).
std::string FormatTagName(int tag);

// Where the reader takes a sound's bytes from.
class ISoundBytes {
public:
    virtual ~ISoundBytes() = default;
    virtual std::int64_t Size() const = 0;
    // Reads count bytes at offset; false when they cannot all be read.
    virtual bool Read(std::int64_t offset, std::uint8_t* out, std::size_t count) = 0;
};

// Most content bytes that libsndfile may read for one sound.
inline constexpr std::int64_t ReadBudget = 256 * 1024;
// Most channels, and most bytes of channels times block size, that the reader accepts.
inline constexpr int MaxSoundChannels = 64;
inline constexpr std::int64_t MaxChannelBlockBytes = 1 << 20;

TSoundFormat ReadSoundFormat(ISoundBytes& bytes);

// Whether bytes that are no RIFF WAVE start as a FLAC, Ogg or MP3 stream does (its signature, an
// ID3 tag, or two MPEG audio frame headers in a row): only such bytes are handed to libsndfile
// as another sound, whose MPEG decoder writes warnings to standard error on bytes that only
// start like a frame.
bool MayHoldOtherSound(ISoundBytes& bytes);

// The formats of many entries of one archive, through one open file. One reader serves one
// thread; readers in different threads share nothing.
class TEntryFormatReader {
public:
    explicit TEntryFormatReader(const std::string& archivePath);
    bool IsOpen() const { return Archive.IsOpen(); }
    // The format of the slot's entry; "not WAV" when the archive could not be opened or the
    // entry's bytes cannot be read.
    TSoundFormat Read(const TOCArray& slot);

private:
    TBinaryFile Archive;
};

// The format of an entry of an open archive, read from its bytes in the archive file (never
// by extracting it); reads only what the format needs.
TSoundFormat ReadEntryFormat(const std::string& archivePath, const TOCArray& slot);
// The format of a WAV file on disk.
TSoundFormat ReadFileFormat(const std::string& path);

} // namespace qv
