// WAV files of the formats games use, written with libsndfile, and a small archive of them.
#pragma once

#include "tests/support/TempFolder.h"

#include <string>
#include <vector>

namespace qvuitest {

struct TSoundSpec {
    std::string Name;
    int Format; // libsndfile major | subtype, e.g. SF_FORMAT_WAV | SF_FORMAT_PCM_16
    int Channels;
    int SampleRate;
    int Frames;
};

// The bytes of a WAV file of the spec: a quiet tone.
qvtest::TBytes SoundBytes(const TSoundSpec& spec);

// 8-bit mono 22,050 Hz, 16-bit stereo 44,100 Hz, IMA ADPCM, MS ADPCM, extensible, and the
// describe line the reader gives each.
struct TSoundFixture {
    TSoundSpec Spec;
    std::string Described;
};
const std::vector<TSoundFixture>& SoundFixtures();

} // namespace qvuitest
