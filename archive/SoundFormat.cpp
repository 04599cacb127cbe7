#include "archive/SoundFormat.h"

#include <sndfile.h>

#include <cstdint>
#include <cstdio>
#include <memory>

namespace qv {

namespace {

// A window of a file read through libsndfile's virtual I/O: the bytes from Start, Length long.
struct TWindowFile {
    std::FILE* File = nullptr;
    std::int64_t Start = 0;
    std::int64_t Length = 0;
    std::int64_t Position = 0;
};

sf_count_t WindowLength(void* data) {
    return static_cast<TWindowFile*>(data)->Length;
}

sf_count_t WindowSeek(sf_count_t offset, int whence, void* data) {
    auto* window = static_cast<TWindowFile*>(data);
    const std::int64_t base = whence == SEEK_SET   ? 0
                              : whence == SEEK_CUR ? window->Position
                                                   : window->Length;
    const std::int64_t target = base + offset;
    if (target < 0 || target > window->Length) {
        return -1;
    }
    window->Position = target;
    return target;
}

sf_count_t WindowRead(void* buffer, sf_count_t count, void* data) {
    auto* window = static_cast<TWindowFile*>(data);
    const std::int64_t left = window->Length - window->Position;
    const std::int64_t wanted = count < left ? count : left;
    if (wanted <= 0 || fseeko(window->File, window->Start + window->Position, SEEK_SET) != 0) {
        return 0;
    }
    const std::size_t got = std::fread(buffer, 1, static_cast<std::size_t>(wanted), window->File);
    window->Position += static_cast<std::int64_t>(got);
    return static_cast<sf_count_t>(got);
}

sf_count_t WindowWrite(const void*, sf_count_t, void*) {
    return 0;
}

sf_count_t WindowTell(void* data) {
    return static_cast<TWindowFile*>(data)->Position;
}

int BitsOf(int subtype) {
    switch (subtype) {
    case SF_FORMAT_PCM_S8:
    case SF_FORMAT_PCM_U8:
        return 8;
    case SF_FORMAT_PCM_16:
        return 16;
    case SF_FORMAT_PCM_24:
        return 24;
    case SF_FORMAT_PCM_32:
    case SF_FORMAT_FLOAT:
        return 32;
    case SF_FORMAT_DOUBLE:
        return 64;
    case SF_FORMAT_IMA_ADPCM:
    case SF_FORMAT_MS_ADPCM:
        return 4;
    default:
        return 0;
    }
}

int TagOf(int subtype) {
    switch (subtype) {
    case SF_FORMAT_MS_ADPCM:
        return 2;
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
        return 3;
    case SF_FORMAT_ALAW:
        return 6;
    case SF_FORMAT_ULAW:
        return 7;
    case SF_FORMAT_IMA_ADPCM:
        return 0x11;
    case SF_FORMAT_GSM610:
        return 0x31;
    default:
        return 1;
    }
}

TSoundFormat ReadWindow(TWindowFile& window) {
    SF_VIRTUAL_IO io{WindowLength, WindowSeek, WindowRead, WindowWrite, WindowTell};
    SF_INFO info{};
    SNDFILE* sound = sf_open_virtual(&io, SFM_READ, &info, &window);
    TSoundFormat format;
    if (sound == nullptr) {
        return format;
    }
    const int major = info.format & SF_FORMAT_TYPEMASK;
    if (major == SF_FORMAT_WAV || major == SF_FORMAT_WAVEX) {
        const int subtype = info.format & SF_FORMAT_SUBMASK;
        format.IsWav = true;
        format.FormatTag = major == SF_FORMAT_WAVEX ? 0xFFFE : TagOf(subtype);
        format.Channels = info.channels;
        format.SampleRate = info.samplerate;
        format.BitsPerSample = BitsOf(subtype);
        format.Seconds =
            info.samplerate > 0 ? static_cast<double>(info.frames) / info.samplerate : 0;
    }
    sf_close(sound);
    return format;
}

struct TCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

} // namespace

std::string TSoundFormat::Describe() const {
    if (!IsWav) {
        return "not WAV";
    }
    const char* kind = FormatTag == 1        ? "PCM"
                       : FormatTag == 2      ? "MS ADPCM"
                       : FormatTag == 3      ? "float"
                       : FormatTag == 0x11   ? "IMA ADPCM"
                       : FormatTag == 0xFFFE ? "extensible"
                                             : "WAV";
    const std::string channels = Channels == 1   ? "mono"
                                 : Channels == 2 ? "stereo"
                                                 : std::to_string(Channels) + " channels";
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f s", Seconds);
    return std::string(kind) + " " + std::to_string(BitsPerSample) + "-bit " + channels + " " +
           std::to_string(SampleRate) + " Hz " + seconds;
}

bool TSoundFormat::SameFormat(const TSoundFormat& other) const {
    return FormatTag == other.FormatTag && Channels == other.Channels &&
           SampleRate == other.SampleRate && BitsPerSample == other.BitsPerSample;
}

TSoundFormat ReadEntryFormat(const std::string& archivePath, const TOCArray& slot) {
    std::unique_ptr<std::FILE, TCloser> file(std::fopen(archivePath.c_str(), "rb"));
    if (!file || slot.Problem != EEntryProblem::None) {
        return {};
    }
    TWindowFile window{file.get(),
                       std::int64_t{slot.Record.DataOffset} + std::int64_t{ChunkHeaderSize},
                       std::int64_t{slot.Record.DataSize}, 0};
    return ReadWindow(window);
}

TSoundFormat ReadFileFormat(const std::string& path) {
    std::unique_ptr<std::FILE, TCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file || fseeko(file.get(), 0, SEEK_END) != 0) {
        return {};
    }
    TWindowFile window{file.get(), 0, ftello(file.get()), 0};
    return ReadWindow(window);
}

} // namespace qv
