// Converts a sound that libsndfile reads (WAV, FLAC, Ogg Vorbis, Opus, MP3) to the sound
// format of an entry: a plain RIFF WAVE (fmt and data chunks, and fact where the format needs
// it) in memory. Channels are mixed down (archive/ChannelMix.h) or repeated, the rate is changed
// with libsoxr at high quality, a reduction to 8 bits is dithered (TPDF), and the ADPCM formats
// keep the entry's block size. A gain may bring the result to a loudness, its true peak kept
// under a ceiling.
#pragma once

#include "archive/CancelFlag.h"
#include "archive/SoundFormat.h"
#include "archive/SoundLoudness.h"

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
    // The ADPCM formats: bytes per block (256, 512, 1024 or 2048 bytes are kept); 0: the
    // converter's own choice for the rate.
    int BlockAlign = 0;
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

// A loudness that the converted sound is brought to.
struct TLoudnessGoal {
    double Lufs = -23.0;
    double CeilingDbtp = -1.0; // the true peak is kept at or below it
};

// The gain a conversion with a loudness goal applied.
struct TGainReport {
    TLoudness Before;       // of the converted sound before the gain
    double GainDb = 0;      // applied
    double ReducedDb = 0;   // taken off the gain that would have reached the goal, for the ceiling
    double CeilingDbtp = 0; // the goal's ceiling
    // The loudness reached: the goal, or less where the ceiling held the gain back. (An ADPCM
    // result's gain also makes up for what the encoding took, so it may differ from
    // AfterLufs - Before.)
    double AfterLufs = 0;
};

// Converts the sound in bytes, named name in messages, into out. Empty, or the message: "Not a
// sound file " + name, "Damaged sound file " + name (also for a sound that decodes to no frame
// at all), "File too large " + name (more than an entry holds), "Cancelled" handling is the
// caller's (a cancel gives "Cancelled"). With a goal, the gain is told in report (when given).
std::string ConvertSound(ISoundBytes& bytes, const std::string& name, const TTargetFormat& target,
                         std::vector<std::uint8_t>& out, const TCancelFlag* cancel = nullptr,
                         const std::optional<TLoudnessGoal>& goal = std::nullopt,
                         TGainReport* report = nullptr);
// The same for a file on disk ("Cannot open " + path, "Not a regular file " + path).
std::string ConvertSoundFile(const std::string& path, const TTargetFormat& target,
                             std::vector<std::uint8_t>& out, const TCancelFlag* cancel = nullptr,
                             const std::optional<TLoudnessGoal>& goal = std::nullopt,
                             TGainReport* report = nullptr);

// The log line of a gain: "Gain door.wav: +3.1 dB (-26.1 LUFS -> -23.0 LUFS)", with
// ", reduced by 2.0 dB to keep the true peak at or below -1.0 dBTP" where the ceiling took some
// of it (the measured true peak is kept 0.4 dB below the ceiling).
std::string GainLine(const std::string& name, const TGainReport& report);

// A sound that libsndfile reads and that is no RIFF WAVE (FLAC, Ogg, MP3, AIFF...): such a file
// is added to an archive only converted.
bool IsOtherSoundFile(const std::string& path);

// The message of a cancelled conversion.
inline constexpr const char* ConversionCancelled = "Cancelled";

} // namespace qv
