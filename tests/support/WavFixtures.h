// Real sound files for the tests of every level, written by libsndfile: WAV files of several
// formats (8 and 16 bits, mono and stereo, 22,050 and 44,100 Hz, both ADPCM formats,
// WAVE_FORMAT_EXTENSIBLE), all above 9000 bytes so that their place in an archive takes the
// two-chunk layout, and content that is no RIFF WAVE.
#pragma once

#include "tests/support/TempFolder.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qvtest {

struct TWavKind {
    std::string Label; // usable as a file name stem and a test name
    int SndFileFormat; // libsndfile's major and sub-format
    int Channels;
    int SampleRate;
    double Seconds;
    // What a reader of the format should find (ADPCM durations end on a whole block).
    bool IsWav;
    int FormatTag;
    int BitsPerSample;
    std::string Describe;
};

// One kind of each format the tests need, the non-WAV ones last.
const std::vector<TWavKind>& WavKinds();
// The kind with the label; throws when there is none.
const TWavKind& WavKind(const std::string& label);

// The file of the kind: a short tone, as libsndfile writes it.
TBytes MakeSound(const TWavKind& kind);
// A tone of frames frames in any format libsndfile writes (FLAC, Ogg Vorbis, Opus, MP3...).
TBytes MakeEncodedTone(int sndFileFormat, int channels, int sampleRate, std::int64_t frames);
// An 8-bit mono 11,025 Hz PCM WAV file of exactly size bytes (at least 64) whose fmt chunk lies
// as close before content byte 8204 as size allows (a JUNK chunk before it), so that its
// fields are among the bytes a second chunk header displaces in an archive.
TBytes WavWithFmtNear8192(std::size_t size);
// The kind's file written as folder/label.wav; its path.
std::string WriteSound(const TTempFolder& folder, const TWavKind& kind,
                       const std::string& name = {});

} // namespace qvtest
