// Writes the seed corpus of the fuzz target: small archives of every layout, with directories
// cut in every way the format allows, and the damaged headers, directories and entries that the
// engine and command tests refuse.
#include "tests/support/ArchiveBuilder.h"
#include "tests/support/MalformedArchives.h"
#include "tests/support/WavFixtures.h"

#include <sndfile.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

using namespace qvtest;

namespace {

TArchiveBuilder Entries(const std::vector<std::pair<std::string, std::size_t>>& entries) {
    TArchiveBuilder builder;
    unsigned seed = 1;
    for (const auto& [name, size] : entries) {
        builder.Add(name, PatternBytes(size, seed)).TimeStamp = static_cast<std::int32_t>(seed);
        ++seed;
    }
    return builder;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: qvagg-fuzzseeds FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    const auto write = [&](const std::string& name, const TArchiveBuilder& builder) {
        builder.WriteTo((folder / (name + ".agg")).string());
    };

    // The worked example, in one chunk and in the two and three chunk plans of the rebuild.
    write("worked", Entries({{"a.wav", 100}, {"bb.wav", 20000}}));
    TArchiveBuilder two = Entries({{"a.wav", 100}, {"bb.wav", 200}});
    two.ChunkSplits = {30};
    two.ChunkCapacities = {64, 100};
    write("two-chunks", two);
    TArchiveBuilder three = Entries({{"a.wav", 10}, {"bb.wav", 20}, {"ccc.wav", 30}});
    three.ChunkSplits = {30, 31};
    three.ChunkCapacities = {64, 40, 100};
    write("three-chunks", three);

    // Records cut after k bytes, names cut after k bytes.
    for (int k : {0, 1, 12, 23}) {
        TArchiveBuilder cut = Entries({{"a.wav", 5}, {"bb.wav", 6}, {"ccc.wav", 7}});
        cut.ChunkSplits = {30 + k};
        write("record-cut-" + std::to_string(k), cut);
    }
    for (int k : {1, 4, 6}) {
        TArchiveBuilder cut = Entries({{"a.wav", 5}, {"bb.wav", 6}, {"ccc.wav", 7}});
        cut.ChunkSplits = {30 + 24 + k};
        write("name-cut-" + std::to_string(k), cut);
    }
    TArchiveBuilder fifteen;
    for (int i = 0; i < 15; ++i) {
        fifteen.Add("e" + std::to_string(10 + i) + ".wav", PatternBytes(3 + i, i));
    }
    fifteen.ChunkSplits.assign(14, 32);
    fifteen.ChunkSplits[2] = 20;
    fifteen.ChunkSplits[3] = 44;
    write("fifteen-chunks", fifteen);

    // Data layouts at their boundaries, also as older tools wrote 8194 to 8999 bytes.
    write("small-sizes",
          Entries({{"z.wav", 0}, {"o.wav", 1}, {"n.wav", 999}, {"t.wav", 1000}, {"l.wav", 8193}}));
    TArchiveBuilder mid = Entries({{"m.wav", 8204}, {"p.wav", 8205}, {"q.wav", 9000}});
    write("mid-sizes", mid);
    mid.Entries[0].LegacyMidSize = true;
    mid.Entries[1].LegacyMidSize = true;
    write("mid-sizes-older", mid);

    write("empty", TArchiveBuilder());
    write("unsafe-names", Entries({{"../x.wav", 3}, {"a/b.wav", 3}, {"", 3}}));
    for (const TMalformedArchive& malformed : MalformedArchives()) {
        WriteBytes((folder / ("malformed-" + malformed.Name + ".agg")).string(), malformed.Make());
    }
    TArchiveBuilder damaged = Entries({{"a.wav", 10}, {"b.wav", 10}});
    damaged.Entries[1].DataOffset = 100000;
    write("damaged-entry", damaged);
    TArchiveBuilder doubles = Entries({{"a.wav", 10}, {"A.wav", 20}, {"a.wav", 30}});
    write("doubles", doubles);

    // Sounds of every format, and fmt chunks among the bytes a second header displaces.
    TArchiveBuilder sounds;
    for (const TWavKind& kind : WavKinds()) {
        sounds.Add(kind.Label + ".wav", MakeSound(kind));
    }
    write("sounds", sounds);
    // The compressed formats the converter decodes, whole and cut.
    TArchiveBuilder encoded;
    const std::pair<const char*, int> codecs[] = {
        {"flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {"ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS},
        {"opus", SF_FORMAT_OGG | SF_FORMAT_OPUS},
        {"mp3", SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III},
    };
    for (const auto& [label, format] : codecs) {
        const TBytes tone =
            MakeEncodedTone(format, 1, format == codecs[2].second ? 48000 : 22050, 4000);
        encoded.Add(std::string(label) + ".wav", tone);
        encoded.Add(std::string(label) + "-cut.wav",
                    TBytes(tone.begin(), tone.begin() + static_cast<long>(tone.size() / 2)));
    }
    write("encoded-sounds", encoded);
    TArchiveBuilder near8192;
    for (std::size_t size : {8216, 8999, 9000, 12000}) {
        near8192.Add("f" + std::to_string(size) + ".wav", WavWithFmtNear8192(size));
    }
    write("fmt-near-8192", near8192);
    near8192.Entries[0].LegacyMidSize = true;
    near8192.Entries[1].LegacyMidSize = true;
    write("fmt-near-8192-older", near8192);
    return 0;
}
