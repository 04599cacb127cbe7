// Converts a sound that libsndfile reads (WAV, FLAC, Ogg Vorbis, Opus, MP3) to the sound
// format of an entry: a plain RIFF WAVE (fmt and data chunks, and fact where the format needs
// it) in memory. Channels are mixed down (averaged) or duplicated, the rate is changed with
// libsoxr at high quality, and a reduction to 8 bits is dithered (TPDF).
#pragma once

#include "archive/CancelFlag.h"
#include "archive/SoundFormat.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qv {

// The format a sound is converted to.
struct TTargetFormat {
    int FormatTag = 0x0001; // PCM, MS ADPCM (2) or IMA ADPCM (0x11)
    int BitsPerSample = 16; // 8 (unsigned), 16, 24 or 32 for PCM; 4 for the ADPCM formats
    int Channels = 1;
    int SampleRate = 22050;
    bool operator==(const TTargetFormat&) const = default;
    // e.g. "PCM 16-bit mono 22050 Hz".
    std::string Describe() const;
};

// The target of an entry's format.
TTargetFormat TargetFormatOf(const TSoundFormat& format);
// "RATE:BITS:CHANNELS[:TAG]", TAG "pcm" (the default), "ima" or "ms" (the ADPCM formats, bits
// 4); nullopt when the text is no such format or the converter does not write it.
std::optional<TTargetFormat> ParseTargetFormat(const std::string& text);
// Whether the converter writes target.
bool CanConvertTo(const TTargetFormat& target);

// The message when an entry's format is none the converter writes.
std::string NotConvertibleMessage(const std::string& name);

// Converts the sound in bytes, named name in messages, into out. Empty, or the message: "Not a
// sound file " + name, "Damaged sound file " + name, "File too large " + name (more than an
// entry holds), "Cancelled" handling is the caller's (a cancel gives "Cancelled").
std::string ConvertSound(ISoundBytes& bytes, const std::string& name, const TTargetFormat& target,
                         std::vector<std::uint8_t>& out, const TCancelFlag* cancel = nullptr);
// The same for a file on disk ("Cannot open " + path, "Not a regular file " + path).
std::string ConvertSoundFile(const std::string& path, const TTargetFormat& target,
                             std::vector<std::uint8_t>& out, const TCancelFlag* cancel = nullptr);

// A sound that libsndfile reads and that is no RIFF WAVE (FLAC, Ogg, MP3, AIFF...): such a file
// is added to an archive only converted.
bool IsOtherSoundFile(const std::string& path);

// The message of a cancelled conversion.
inline constexpr const char* ConversionCancelled = "Cancelled";

} // namespace qv
