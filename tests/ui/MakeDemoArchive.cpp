// qvsound-demo-archive PATH: writes a small archive of real WAV sounds of several formats, and
// an entry that is no sound, for the window's screenshot.
#include "tests/support/ArchiveBuilder.h"
#include "tests/support/WavFixtures.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qvsound-demo-archive PATH\n");
        return 2;
    }
    qvtest::TArchiveBuilder builder;
    std::int32_t stamp = 1700000000;
    const char* const names[] = {"click.wav", "door.wav",  "music.wav", "wind.wav",
                                 "coin.wav",  "voice.wav", "steps.wav", "ambient.wav"};
    std::size_t next = 0;
    for (const qvtest::TWavKind& kind : qvtest::WavKinds()) {
        if (kind.IsWav) {
            const std::string name = next < std::size(names) ? names[next++] : kind.Label + ".wav";
            builder.Add(name, qvtest::MakeSound(kind)).TimeStamp = stamp;
            stamp += 86400 * 3 + 3600;
        }
    }
    const std::string readme = "Sounds of the demo level\r\n";
    builder.Add("readme.txt", qvtest::TBytes(readme.begin(), readme.end()));
    builder.WriteTo(argv[1]);
    return 0;
}
