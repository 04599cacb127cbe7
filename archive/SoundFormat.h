// The sound format of an entry or a WAV file, read from its RIFF header.
#pragma once

#include "archive/EntryTable.h"

#include <string>

namespace qv {

struct TSoundFormat {
    bool IsWav = false; // RIFF WAVE that the reader understood
    int FormatTag = 0;  // WAVE format tag (1 PCM, 2 MS ADPCM, 0x11 IMA ADPCM, 0xFFFE extensible...)
    int Channels = 0;
    int SampleRate = 0;
    int BitsPerSample = 0;
    double Seconds = 0; // duration
    // One short line, e.g. "PCM 16-bit stereo 22050 Hz 1.25 s", or "not WAV".
    std::string Describe() const;
    // Tag, channels, rate, bits.
    bool SameFormat(const TSoundFormat& other) const;
};

// The format of an entry of an open archive, read from its bytes in the archive file (never by
// extracting it); reads only what the format needs.
TSoundFormat ReadEntryFormat(const std::string& archivePath, const TOCArray& slot);
// The format of a WAV file on disk.
TSoundFormat ReadFileFormat(const std::string& path);

} // namespace qv
