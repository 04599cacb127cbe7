// Writes the seed corpus of the fuzz target: small archives of every layout, with directories
// cut in every way the format allows, and the damaged headers, directories and entries that the
// engine and command tests refuse.
#include "archive/AggFormat.h"
#include "tests/support/ArchiveBuilder.h"

#include <cstdio>
#include <filesystem>
#include <functional>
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

// a.wav (record at 44, name at 68) and bb.wav (record at 74, name at 98) in one chunk at 28.
TArchiveBuilder TwoEntries(std::size_t secondSize = 200) {
    return Entries({{"a.wav", 100}, {"bb.wav", secondSize}});
}

// The same entries over two chunks, bb.wav's record opening the second one.
TArchiveBuilder TwoChunks() {
    TArchiveBuilder builder = TwoEntries();
    builder.ChunkSplits = {30};
    return builder;
}

TBytes Patched(TBytes bytes, std::size_t at, std::uint32_t value) {
    if (at + 4 <= bytes.size()) {
        qv::PutLE32(bytes.data() + at, value);
    }
    return bytes;
}

TBytes Patched(const TArchiveBuilder& builder, std::size_t at, std::uint32_t value) {
    return Patched(builder.Build().Bytes, at, value);
}

// Patches a word of the second chunk's header (0 NextChunk, 4 UsedBytes).
TBytes SecondChunkPatched(std::size_t word, std::uint32_t value) {
    const TBuiltArchive built = TwoChunks().Build();
    return Patched(built.Bytes, static_cast<std::size_t>(built.ChunkOffsets[1]) + word, value);
}

TBytes FirstBytes(std::size_t count) {
    TBytes bytes = TwoEntries().Build().Bytes;
    bytes.resize(count);
    return bytes;
}

TBytes WithEntCount(TArchiveBuilder builder, std::int32_t count) {
    builder.EntCount = count;
    return builder.Build().Bytes;
}

TBytes WithNames(const std::vector<std::string>& names) {
    std::vector<std::pair<std::string, std::size_t>> entries;
    for (std::size_t i = 0; i < names.size(); ++i) {
        entries.emplace_back(names[i], 50 + i);
    }
    return Entries(entries).Build().Bytes;
}

// Archives whose header, directory or entries are damaged: every load must refuse them or
// report the entry.
std::vector<std::pair<std::string, std::function<TBytes()>>> Malformed() {
    const auto size = [](const TArchiveBuilder& builder) {
        return static_cast<std::uint32_t>(builder.Build().Bytes.size());
    };
    return {
        {"name-len-zero", [] { return Patched(TwoEntries(), 44, 0); }},
        {"name-len-negative", [] { return Patched(TwoEntries(), 74, 0xFFFFFFFFu); }},
        {"name-len-81",
         [] {
             TArchiveBuilder builder = TwoEntries();
             builder.Add(std::string(80, 'n'), PatternBytes(3));
             return builder.Build().Bytes;
         }},
        {"name-len-81-patched", [] { return Patched(TwoEntries(), 44, 81); }},
        {"name-len-huge", [] { return Patched(TwoEntries(), 44, 0x7FFFFFFFu); }},
        {"name-without-nul",
         [] {
             TArchiveBuilder builder = TwoEntries();
             builder.Entries[0].NameLen = 5;
             return builder.Build().Bytes;
         }},
        {"ent-count-below-records", [] { return WithEntCount(TwoEntries(), 1); }},
        {"ent-count-zero", [] { return WithEntCount(TwoEntries(), 0); }},
        {"ent-count-above-records",
         [] {
             // Long names leave room for a third record in the bytes, but there is none.
             return WithEntCount(Entries({{std::string(40, 'p') + ".wav", 10},
                                          {std::string(40, 'q') + ".wav", 10}}),
                                 3);
         }},
        {"ent-count-negative", [] { return WithEntCount(TwoEntries(), -1); }},
        {"ent-count-huge", [] { return WithEntCount(TwoEntries(), 0x7FFFFFFF); }},
        {"last-chunk-ends-in-record", [] { return Patched(TwoEntries(), 32, 4 + 30 + 10); }},
        {"last-chunk-ends-in-name", [] { return Patched(TwoEntries(), 32, 4 + 30 + 24 + 3); }},
        {"later-chunk-ends-in-record", [] { return SecondChunkPatched(4, 20); }},
        {"record-and-its-name-cut",
         [] {
             TArchiveBuilder builder = TwoEntries();
             builder.ChunkSplits = {30 + 10, 14 + 3};
             return builder.Build().Bytes;
         }},
        {"sixteen-chunks",
         [] {
             TArchiveBuilder builder;
             for (int j = 0; j < 16; ++j) {
                 builder.Add("e" + std::to_string(j % 10) + ".wav", PatternBytes(4));
             }
             builder.ChunkSplits.assign(15, 24 + 7);
             return builder.Build().Bytes;
         }},
        {"chain-loops-on-itself",
         [] {
             const TBuiltArchive built = TwoChunks().Build();
             return SecondChunkPatched(0, static_cast<std::uint32_t>(built.ChunkOffsets[1]));
         }},
        {"chain-loops-to-first", [] { return SecondChunkPatched(0, 28); }},
        {"next-chunk-past-end", [=] { return Patched(TwoChunks(), 28, size(TwoChunks()) - 4); }},
        {"next-chunk-negative", [] { return Patched(TwoChunks(), 28, 0xFFFFFFF4u); }},
        {"dir-offset-at-end", [=] { return Patched(TwoEntries(), 24, size(TwoEntries())); }},
        {"dir-offset-past-end",
         [=] { return Patched(TwoEntries(), 24, size(TwoEntries()) + 100); }},
        {"dir-header-half-outside",
         [=] { return Patched(TwoEntries(), 24, size(TwoEntries()) - 8); }},
        {"dir-offset-negative", [] { return Patched(TwoEntries(), 24, 0xFFFFFFF0u); }},
        {"first-used-bytes-past-end", [] { return Patched(TwoEntries(), 32, 0x7FFFFFF0u); }},
        {"first-used-bytes-below-count", [] { return Patched(TwoEntries(), 32, 3); }},
        {"first-used-bytes-negative", [] { return Patched(TwoEntries(), 32, 0xFFFFFFFFu); }},
        {"later-used-bytes-past-end", [=] { return SecondChunkPatched(4, size(TwoChunks())); }},
        {"later-used-bytes-negative", [] { return SecondChunkPatched(4, 0xFFFFFFFFu); }},
        {"empty-file", [] { return TBytes{}; }},
        {"shorter-than-header", [] { return FirstBytes(27); }},
        {"header-only", [] { return FirstBytes(28); }},
        {"dir-header-cut", [] { return FirstBytes(40); }},
        {"dir-cut", [] { return FirstBytes(80); }},
        // Entries damaged behind a sound directory (bb.wav of two chunks, data from 105).
        {"data-offset-past-end",
         [=] { return Patched(TwoEntries(20000), 94, size(TwoEntries(20000)) + 10); }},
        {"data-offset-negative", [] { return Patched(TwoEntries(20000), 94, 0xFFFFFFF4u); }},
        {"data-size-past-end", [] { return Patched(TwoEntries(20000), 48, 1000000); }},
        {"displaced-bytes-cut",
         [] {
             TBytes bytes = TwoEntries(20000).Build().Bytes;
             bytes.resize(bytes.size() - 6);
             return bytes;
         }},
        {"name-climbs-out",
         [] {
             return WithNames({"a.wav", "../x.wav"});
         }},
        {"name-holds-folder",
         [] {
             return WithNames({"a/b.wav", "c.wav"});
         }},
        {"name-holds-backslash",
         [] {
             return WithNames({"a\\b.wav", "c.wav"});
         }},
        {"name-holds-colon",
         [] {
             return WithNames({"c:b.wav", "c.wav"});
         }},
        {"name-empty",
         [] {
             return WithNames({"", "c.wav"});
         }},
        {"name-dot-dot",
         [] {
             return WithNames({"c.wav", ".."});
         }},
    };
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
    for (const auto& [name, make] : Malformed()) {
        WriteBytes((folder / ("malformed-" + name + ".agg")).string(), make());
    }
    TArchiveBuilder damaged = Entries({{"a.wav", 10}, {"b.wav", 10}});
    damaged.Entries[1].DataOffset = 100000;
    write("damaged-entry", damaged);
    TArchiveBuilder doubles = Entries({{"a.wav", 10}, {"A.wav", 20}, {"a.wav", 30}});
    write("doubles", doubles);
    return 0;
}
