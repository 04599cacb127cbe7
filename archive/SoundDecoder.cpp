#include "archive/SoundDecoder.h"

#include <algorithm>

namespace qv {

namespace {

// libsndfile reads a header, an index or the last page more than once; a stream that asks for
// more than this is going round in circles.
constexpr std::int64_t ReadsPerByte = 4;
constexpr std::int64_t ReadSlack = 1 << 20;
// Two MPEG frames.
constexpr std::int64_t MpegEstimateSlack = 2 * 1152;

std::int64_t StreamBudget(const ISoundBytes& bytes) {
    const std::int64_t size = std::max<std::int64_t>(bytes.Size(), 0);
    return size > (SF_COUNT_MAX - ReadSlack) / ReadsPerByte ? SF_COUNT_MAX
                                                            : size * ReadsPerByte + ReadSlack;
}

constexpr std::int64_t RiffHeaderSize = 12;
constexpr std::int64_t ChunkHeaderSize = 8;
constexpr int MaxChunksBeforeData = 256;

// Whether the data chunk of RIFF WAVE bytes holds the bytes its size claims (libsndfile reads a
// cut file as a shorter one).
bool WavDataWhole(ISoundBytes& bytes) {
    std::int64_t at = RiffHeaderSize;
    for (int chunk = 0; chunk < MaxChunksBeforeData; ++chunk) {
        std::uint8_t head[ChunkHeaderSize];
        if (!bytes.Read(at, head, sizeof head)) {
            return false;
        }
        const std::int64_t size =
            head[4] | head[5] << 8 | head[6] << 16 | static_cast<std::int64_t>(head[7]) << 24;
        if (std::equal(head, head + 4, "data")) {
            return size <= bytes.Size() - at - ChunkHeaderSize;
        }
        at += ChunkHeaderSize + size + (size & 1);
    }
    return false;
}

} // namespace

std::string NotASoundMessage(const std::string& name) {
    return "Not a sound file " + name;
}

std::string DamagedMessage(const std::string& name) {
    return "Damaged sound file " + name;
}

TSoundDecoder::TSoundDecoder(ISoundBytes& bytes)
    : Bytes(bytes), Stream(bytes, StreamBudget(bytes)) {}

TSoundDecoder::~TSoundDecoder() {
    if (Sound != nullptr) {
        sf_close(Sound);
    }
}

std::string TSoundDecoder::Open(const std::string& name) {
    Sound = Stream.Open(Info);
    if (Sound == nullptr || Info.channels < 1 || Info.channels > MaxSoundChannels ||
        Info.samplerate < 1 || Info.samplerate > MaxSampleRate) {
        return NotASoundMessage(name);
    }
    if (IsWav() && !WavDataWhole(Bytes)) {
        return DamagedMessage(name);
    }
    return {};
}

std::int64_t TSoundDecoder::Frames() const {
    return Info.frames >= 0 && Info.frames < SF_COUNT_MAX ? Info.frames : -1;
}

bool TSoundDecoder::HoldsFloats() const {
    const int sub = Info.format & SF_FORMAT_SUBMASK;
    return sub == SF_FORMAT_FLOAT || sub == SF_FORMAT_DOUBLE;
}

std::vector<ESpeaker> TSoundDecoder::Speakers() const {
    std::vector<int> map(static_cast<std::size_t>(std::max(Info.channels, 0)));
    if (Sound == nullptr || map.empty() ||
        sf_command(Sound, SFC_GET_CHANNEL_MAP_INFO, map.data(),
                   static_cast<int>(map.size() * sizeof(int))) != SF_TRUE) {
        map.clear();
    }
    return SpeakersOf(Info.channels, map, (Info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG);
}

bool TSoundDecoder::IsWav() const {
    const int major = Info.format & SF_FORMAT_TYPEMASK;
    return major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX;
}

std::int64_t TSoundDecoder::ReadFloat(float* out, std::int64_t frames) {
    if (Sound == nullptr || FramesRead >= MaxDecodedFrames) {
        return 0;
    }
    const sf_count_t read =
        sf_readf_float(Sound, out, std::min(frames, MaxDecodedFrames - FramesRead));
    FramesRead += std::max<sf_count_t>(read, 0);
    return std::max<sf_count_t>(read, 0);
}

std::int64_t TSoundDecoder::ReadShort(std::int16_t* out, std::int64_t frames) {
    if (Sound == nullptr || FramesRead >= MaxDecodedFrames) {
        return 0;
    }
    const sf_count_t read =
        sf_readf_short(Sound, out, std::min(frames, MaxDecodedFrames - FramesRead));
    FramesRead += std::max<sf_count_t>(read, 0);
    return std::max<sf_count_t>(read, 0);
}

std::string TSoundDecoder::EndProblem(const std::string& name) const {
    if (Sound == nullptr) {
        return NotASoundMessage(name);
    }
    // An MPEG stream's length is an estimate from its first frames: short of it by more than
    // an estimate misses, the stream was cut.
    const std::int64_t promised = Frames();
    const std::int64_t missable = (Info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_MPEG
                                      ? MpegEstimateSlack + promised / 100
                                      : 0;
    // Ogg tells its length by the last page; a stream without one was cut.
    const bool ogg = (Info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_OGG;
    if (sf_error(Sound) != SF_ERR_NO_ERROR || (promised >= 0 && FramesRead + missable < promised) ||
        (ogg && promised < 0) || FramesRead >= MaxDecodedFrames) {
        return DamagedMessage(name);
    }
    return {};
}

} // namespace qv

#if defined(__SANITIZE_ADDRESS__)
#define QV_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QV_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef QV_ADDRESS_SANITIZER
// For the sanitizer builds: libsndfile leaves libvorbis's codec setup behind when an Ogg Vorbis
// stream breaks off in its headers, and nothing its caller holds can free it. This is the one
// leak of a library below us that LeakSanitizer is told to pass over.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:vorbis_info_init\n";
}
#endif
