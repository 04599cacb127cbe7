/*
 * Has libsndfile write a generated sine wave to a file in a temporary folder and hands back that
 * file's bytes, and keeps a table of specs for this with the description expected of each result.
 */
#include "tests/ui/SoundFixtures.h"

#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace qvuitest {

qvtest::TBytes SoundBytes(const TSoundSpec& spec) {
    qvtest::TTempFolder folder;
    const std::string path = folder.File("sound.wav");
    SF_INFO info{};
    info.samplerate = spec.SampleRate;
    info.channels = spec.Channels;
    info.format = spec.Format;
    SNDFILE* sound = sf_open(path.c_str(), SFM_WRITE, &info);
    if (sound == nullptr) {
        throw std::runtime_error(std::string("libsndfile: ") + sf_strerror(nullptr));
    }
    // Frames counts samples per channel, so 22050 stereo frames need 44100 shorts, interleaved.
    std::vector<short> samples(static_cast<std::size_t>(spec.Frames * spec.Channels));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = static_cast<short>(3000 * std::sin(static_cast<double>(i) * 0.05));
    }
    sf_writef_short(sound, samples.data(), spec.Frames);
    // Closing completes the header and writes what is still buffered, so the file is read only
    // after this.
    sf_close(sound);
    std::ifstream in(path, std::ios::binary);
    return qvtest::TBytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

const std::vector<TSoundFixture>& SoundFixtures() {
    // Built on the first call and kept, so the reference stays valid. The seconds in a description
    // are Frames over SampleRate: 11025 / 22050 gives 0.50 s.
    static const std::vector<TSoundFixture> fixtures{
        {{"beep8.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 1, 22050, 11025},
         "PCM 8-bit mono 22050 Hz 0.50 s"},
        {{"music16.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, 22050},
         "PCM 16-bit stereo 44100 Hz 0.50 s"},
        {{"voice_ima.wav", SF_FORMAT_WAV | SF_FORMAT_IMA_ADPCM, 1, 22050, 22050},
         "IMA ADPCM 4-bit mono 22050 Hz 1.00 s"},
        {{"steps_ms.wav", SF_FORMAT_WAV | SF_FORMAT_MS_ADPCM, 2, 22050, 11025},
         "MS ADPCM 4-bit stereo 22050 Hz 0.50 s"},
        {{"wide.wav", SF_FORMAT_WAVEX | SF_FORMAT_PCM_16, 2, 44100, 4410},
         "extensible 16-bit stereo 44100 Hz 0.10 s"},
    };
    return fixtures;
}

} // namespace qvuitest
