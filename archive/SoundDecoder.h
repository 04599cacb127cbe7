// Decodes a sound that libsndfile reads (RIFF WAVE, FLAC, Ogg Vorbis, Opus, MP3, ...) from its
// bytes, block by block. Nothing the header says is trusted: channels and rate are bounded
// before any buffer is sized by them, libsndfile may read each byte only a few times, and a
// decode that ends before the frames the header promised is told apart from a whole one.
#pragma once

#include "archive/ChannelMix.h"
#include "archive/SoundFormat.h"
#include "archive/SoundStream.h"

#include <sndfile.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qv {

// Bounds of what is decoded at all.
inline constexpr int MaxSampleRate = 768000;
inline constexpr std::int64_t MaxDecodedFrames = std::int64_t{1} << 31;

class TSoundDecoder {
public:
    explicit TSoundDecoder(ISoundBytes& bytes);
    ~TSoundDecoder();
    TSoundDecoder(const TSoundDecoder&) = delete;
    TSoundDecoder& operator=(const TSoundDecoder&) = delete;

    // Opens the sound; empty, or the message naming it ("Not a sound file " + name, or
    // "Damaged sound file " + name for RIFF WAVE whose data chunk is cut).
    std::string Open(const std::string& name);
    int Channels() const { return Info.channels; }
    int SampleRate() const { return Info.samplerate; }
    // The frames the header tells of; -1 when it does not know.
    std::int64_t Frames() const;
    // RIFF WAVE (plain or extensible).
    bool IsWav() const;
    // Samples stored as floats (32- or 64-bit), which only ReadFloat reads at their level.
    bool HoldsFloats() const;
    // Where the channels stand: from the file's channel map, else from its count; empty when
    // neither tells.
    std::vector<ESpeaker> Speakers() const;
    // libsndfile's format (SF_FORMAT_*: container and codec).
    int Format() const { return Info.format; }

    // Reads up to frames frames, Channels() values each, normalised to [-1, 1); the number
    // read, 0 at the end.
    std::int64_t ReadFloat(float* out, std::int64_t frames);
    // The same as 16-bit values (the fast road of the peaks).
    std::int64_t ReadShort(std::int16_t* out, std::int64_t frames);
    // After the last read: empty when the sound was read whole, else the message naming it
    // ("Damaged sound file " + name): libsndfile stopped on an error, or before the frames
    // the header promised, or an Ogg stream has no last page to tell its length by.
    std::string EndProblem(const std::string& name) const;

private:
    ISoundBytes& Bytes;
    TSoundStream Stream;
    SNDFILE* Sound = nullptr;
    SF_INFO Info{};
    std::int64_t FramesRead = 0;
};

// The message of a sound that cannot be decoded.
std::string NotASoundMessage(const std::string& name);
// The message of a sound whose stream ends before its header says or breaks off.
std::string DamagedMessage(const std::string& name);

} // namespace qv
