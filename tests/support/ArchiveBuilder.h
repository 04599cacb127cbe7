// Builds AGG archives in memory, byte for byte: directory chunks of any size (so records and
// names are cut wherever a chunk ends) and the data streams in either layout.
#pragma once

#include "tests/support/TempFolder.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvtest {

// What an entry holds: its name, its content and the words of its record that are its own.
struct TEntryFields {
    std::string Name;
    TBytes Content;
    std::int32_t TimeStamp = 0;
    std::uint32_t Reserved1 = 0;
    std::uint32_t Reserved2 = 0;
};

struct TFixtureEntry : TEntryFields {
    // Overrides of what the builder would write.
    std::optional<std::int32_t> NameLen;
    std::optional<std::uint32_t> DataSize;
    std::optional<std::int32_t> DataOffset;
    // For 8194 to 8999 bytes: write the stream as older tools did (first header of two chunks,
    // the plain content, no second header), instead of the layout of every larger entry.
    bool LegacyMidSize = false;
};

struct TBuiltArchive {
    TBytes Bytes;
    std::vector<std::int32_t> DataOffsets;
    std::vector<std::int32_t> RecordPos;
    std::vector<std::int32_t> ChunkOffsets;
};

class TArchiveBuilder {
public:
    std::array<std::uint32_t, 6> Words{};
    std::vector<TFixtureEntry> Entries;
    // Directory bytes (records and names, without the entry count) in each chunk but the last,
    // which takes the rest. Empty: one chunk.
    std::vector<std::int32_t> ChunkSplits;
    // ChunkSize of each chunk; a chunk without one declares its used bytes.
    std::vector<std::int32_t> ChunkCapacities;
    std::optional<std::int32_t> EntCount;

    TFixtureEntry& Add(const std::string& name, TBytes content);
    TFixtureEntry& Add(const TEntryFields& fields);
    TBuiltArchive Build() const;
    // Builds and writes to path.
    TBuiltArchive WriteTo(const std::string& path) const;
};

// An archive that holds one name twice, as some tools write them: a.wav (10 bytes of pattern 1),
// b.wav (20 of pattern 2), a.wav again (30 of pattern 3).
TArchiveBuilder OneNameTwice();

// The bytes of one entry's data stream as the rebuild writes it.
TBytes DataStream(std::int32_t dataOffset, const TBytes& content);

} // namespace qvtest
