// qvagg-comparison-inputs FOLDER: writes the archives and WAV files that scripts/test-windows.sh
// runs both builds of qvagg on.
// qvagg-comparison-inputs untimed ARCHIVE...: clears the time stamps in the directory of each
// archive, which add and create take from the clock, so that two runs compare byte for byte.
//   base.agg   sounds of several formats (one with two chunks), a text entry; names in ASCII,
//              the only ones that are the same on both systems
//   case.agg   Beta.wav and beta.wav, which land on one file where the folder ignores case
//   names.agg  names that Windows would not keep: nul.wav, CON, trail.wav., space.wav
//   wavs/      files to replace and add: a sound of another format, a new one, été.wav
// qvagg-comparison-inputs windows FOLDER: the inputs of the cases where Windows once went wrong:
//   ansi.agg       caf\xe9.wav, a name in the ANSI code page (1252), and plain.wav
//   forbidden.agg  names with characters that Windows forbids in file names, and ok.wav
//   stamps.agg     time stamps before 1970 (-1 and the smallest), at 0 and the largest
//   big.agg        12000 entries: more lines than a pipe holds
//   wavs/          été.wav, which the code page holds, and жук.wav, which it does not
#include "tests/support/ArchiveBuilder.h"
#include "tests/support/ArchiveReader.h"
#include "tests/support/WavFixtures.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

using qvtest::MakeSound;
using qvtest::WavKind;

void WriteFile(const std::string& path, const qvtest::TBytes& bytes) {
    qvtest::WriteBytes(path, bytes);
}

// Zeroes each entry's time stamp where it stands in the directory: before the first data
// stream, the four bytes of its value.
bool ClearTimeStamps(const std::string& path) {
    const qvtest::TStoredArchive stored = qvtest::ReadStoredArchive(path);
    if (!stored.Loaded) {
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    qvtest::TBytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    std::size_t directoryEnd = bytes.size();
    for (const qvtest::TStoredEntry& entry : stored.Entries) {
        if (entry.Record.DataOffset > 0) {
            directoryEnd =
                std::min(directoryEnd, static_cast<std::size_t>(entry.Record.DataOffset));
        }
    }
    for (const qvtest::TStoredEntry& entry : stored.Entries) {
        const auto stamp = static_cast<std::uint32_t>(entry.Record.TimeStamp);
        if (stamp == 0) {
            continue;
        }
        const std::uint8_t pattern[4] = {
            static_cast<std::uint8_t>(stamp), static_cast<std::uint8_t>(stamp >> 8),
            static_cast<std::uint8_t>(stamp >> 16), static_cast<std::uint8_t>(stamp >> 24)};
        const auto end = bytes.begin() + static_cast<std::ptrdiff_t>(directoryEnd);
        for (auto at = std::search(bytes.begin(), end, pattern, pattern + 4); at != end;
             at = std::search(at + 4, end, pattern, pattern + 4)) {
            std::fill(at, at + 4, 0);
        }
    }
    qvtest::WriteBytes(path, bytes);
    return true;
}

// The inputs of the Windows cases (above).
int WriteWindowsInputs(const std::string& folder) {
    std::filesystem::create_directories(folder + "wavs");
    qvtest::TArchiveBuilder ansi;
    ansi.Add("caf\xE9.wav", MakeSound(WavKind("pcm16-mono-22050"))).TimeStamp = 1700000000;
    ansi.Add("plain.wav", MakeSound(WavKind("pcm8-mono-22050"))).TimeStamp = 1700000000;
    ansi.WriteTo(folder + "ansi.agg");

    qvtest::TArchiveBuilder forbidden;
    std::uint8_t seed = 20;
    for (const char* name :
         {"a<b.wav", "a>b.wav", "a:b.wav", "a\"b.wav", "a|b.wav", "a?b.wav", "a*b.wav",
          "a\x01"
          "b.wav",
          "a\tb.wav", "ok.wav"}) {
        forbidden.Add(name, qvtest::PatternBytes(100, seed++));
    }
    forbidden.WriteTo(folder + "forbidden.agg");

    qvtest::TArchiveBuilder stamps;
    const std::int32_t times[] = {-1, INT32_MIN, 0, INT32_MAX};
    for (std::size_t i = 0; i < std::size(times); ++i) {
        stamps.Add("t" + std::to_string(i) + ".wav", MakeSound(WavKind("pcm8-mono-22050")))
            .TimeStamp = times[i];
    }
    stamps.WriteTo(folder + "stamps.agg");

    qvtest::TArchiveBuilder big;
    for (int i = 0; i < 12000; ++i) {
        big.Add("sound_with_a_long_name_" + std::to_string(100000 + i) + ".wav",
                qvtest::PatternBytes(16, 1));
    }
    big.WriteTo(folder + "big.agg");

    WriteFile(folder + "wavs/\xC3\xA9t\xC3\xA9.wav", MakeSound(WavKind("pcm8-mono-22050")));
    WriteFile(folder + "wavs/\xD0\xB6\xD1\x83\xD0\xBA.wav", MakeSound(WavKind("pcm8-mono-22050")));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc >= 2 && std::string(argv[1]) == "untimed") {
        for (int i = 2; i < argc; ++i) {
            if (!ClearTimeStamps(argv[i])) {
                std::fprintf(stderr, "qvagg-comparison-inputs: cannot load %s\n", argv[i]);
                return 1;
            }
        }
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "windows") {
        return WriteWindowsInputs(std::string(argv[2]) + "/");
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: qvagg-comparison-inputs FOLDER\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    std::filesystem::create_directories(folder + "wavs");

    qvtest::TArchiveBuilder base;
    std::int32_t stamp = 1700000000;
    const auto add = [&](qvtest::TArchiveBuilder& to, const std::string& name,
                         qvtest::TBytes content) {
        to.Add(name, std::move(content)).TimeStamp = stamp;
        stamp += 86400 + 61;
    };
    add(base, "click.wav", MakeSound(WavKind("pcm16-mono-22050")));
    add(base, "door.wav", MakeSound(WavKind("ima-adpcm-mono-22050")));
    add(base, "music.wav", MakeSound(WavKind("pcm16-stereo-22050")));
    add(base, "readme.txt", qvtest::PatternBytes(700, 3));
    add(base, "uni.wav", MakeSound(WavKind("pcm8-mono-22050")));
    add(base, "wind.wav", MakeSound(WavKind("ms-adpcm-stereo-22050")));
    base.WriteTo(folder + "base.agg");

    qvtest::TArchiveBuilder folded;
    add(folded, "Beta.wav", qvtest::PatternBytes(1200, 5));
    add(folded, "alpha.wav", qvtest::PatternBytes(300, 6));
    add(folded, "beta.wav", qvtest::PatternBytes(900, 7));
    folded.WriteTo(folder + "case.agg");

    qvtest::TArchiveBuilder names;
    add(names, "nul.wav", qvtest::PatternBytes(100, 8));
    add(names, "CON", qvtest::PatternBytes(110, 9));
    add(names, "trail.wav.", qvtest::PatternBytes(120, 10));
    add(names, "space.wav ", qvtest::PatternBytes(130, 11));
    add(names, "plain.wav", qvtest::PatternBytes(140, 12));
    names.WriteTo(folder + "names.agg");

    WriteFile(folder + "wavs/click.wav", MakeSound(WavKind("pcm8-mono-44100")));
    WriteFile(folder + "wavs/music.wav", MakeSound(WavKind("pcm16-stereo-22050")));
    WriteFile(folder + "wavs/new.wav", MakeSound(WavKind("pcm16-stereo-44100")));
    WriteFile(folder + "wavs/Apple.wav", MakeSound(WavKind("extensible-pcm16-stereo-44100")));
    WriteFile(folder + "wavs/\xC3\xA9t\xC3\xA9.wav", MakeSound(WavKind("pcm8-mono-22050")));
    WriteFile(folder + "wavs/uni.wav", MakeSound(WavKind("pcm16-mono-22050")));
    return 0;
}
