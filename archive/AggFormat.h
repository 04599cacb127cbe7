// The on-disk layout of an AGG archive: its records, their sizes and every constant of the
// format, with the little-endian coding that the loader, the extraction and the rebuild share.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace qv {

// Sizes of the fixed records.
inline constexpr std::size_t AggHeaderSize = 28;      // TAggHeader; DirOffset of rebuilt archives
inline constexpr std::size_t ChunkHeaderSize = 12;    // TChunkHeader
inline constexpr std::size_t FirstDirHeaderSize = 16; // first chunk header + EntCount
inline constexpr std::size_t EntryCountSize = 4;      // EntCount inside the first chunk
inline constexpr std::size_t EntryRecordSize = 24;    // TEntryRecord
inline constexpr std::int32_t MaxNameLen = 80;        // name bytes with the NUL
inline constexpr int MaxDirChunks = 15;               // the first chunk and 14 DirHeaders
inline constexpr std::size_t CopyBlockSize = 1000;

// Data stream layouts.
inline constexpr std::uint32_t FirstChunkPayload = 8192; // first chunk of a two-chunk entry
// The largest entry that every writer stores in one chunk; older tools already used the
// two-chunk header from the next size on (this program does from SmallestTwoChunkEntry).
inline constexpr std::uint32_t LargestOneChunkEntry = 8193;
inline constexpr std::uint32_t SecondHeaderDistance = 8204; // DataOffset to the second header
inline constexpr std::uint32_t FullBlock8Size = 9000;       // smallest entry with copy block 8
inline constexpr std::size_t EmbeddedHeaderBlock = 8;       // copy block holding that header
inline constexpr std::size_t EmbeddedHeaderInBlock = 192;   // its place inside block 8
inline constexpr std::size_t DisplacedByteCount = 12;

// Entries of this size and more are written in two chunks, with the 12 bytes that the second
// header displaces stored after the content.
inline constexpr std::uint32_t SmallestTwoChunkEntry = SecondHeaderDistance + 1;

// Offsets and sizes are signed 32-bit on disk.
inline constexpr std::int64_t MaxArchiveSize = 0x7fffffff;

struct TAggHeader {
    std::array<std::uint32_t, 6> Words{}; // not interpreted, written back as loaded
    std::int32_t DirOffset = 0;
};

struct TChunkHeader {
    std::int32_t NextChunk = 0;
    std::int32_t UsedBytes = 0;
    std::int32_t ChunkSize = 0;
};

struct TFirstDirHeader {
    TChunkHeader Chunk;
    std::int32_t EntCount = 0;
};

struct TEntryRecord {
    std::int32_t NameLen = 0;
    std::uint32_t DataSize = 0;
    std::int32_t TimeStamp = 0;
    std::uint32_t Reserved1 = 0;
    std::uint32_t Reserved2 = 0;
    std::int32_t DataOffset = 0;
};

inline std::uint32_t GetLE32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline void PutLE32(std::uint8_t* p, std::uint32_t value) {
    p[0] = static_cast<std::uint8_t>(value);
    p[1] = static_cast<std::uint8_t>(value >> 8);
    p[2] = static_cast<std::uint8_t>(value >> 16);
    p[3] = static_cast<std::uint8_t>(value >> 24);
}

inline std::int32_t GetLE32Signed(const std::uint8_t* p) {
    return static_cast<std::int32_t>(GetLE32(p));
}

inline void PutLE32(std::uint8_t* p, std::int32_t value) {
    PutLE32(p, static_cast<std::uint32_t>(value));
}

using TAggHeaderBytes = std::array<std::uint8_t, AggHeaderSize>;
using TChunkHeaderBytes = std::array<std::uint8_t, ChunkHeaderSize>;
using TFirstDirHeaderBytes = std::array<std::uint8_t, FirstDirHeaderSize>;
using TEntryRecordBytes = std::array<std::uint8_t, EntryRecordSize>;

TAggHeader DecodeAggHeader(const std::uint8_t* p);
TAggHeaderBytes Encode(const TAggHeader& header);
TChunkHeader DecodeChunkHeader(const std::uint8_t* p);
TChunkHeaderBytes Encode(const TChunkHeader& header);
TFirstDirHeader DecodeFirstDirHeader(const std::uint8_t* p);
TFirstDirHeaderBytes Encode(const TFirstDirHeader& header);
TEntryRecord DecodeEntryRecord(const std::uint8_t* p);
TEntryRecordBytes Encode(const TEntryRecord& record);

// Bytes an entry's data stream takes in the archive.
constexpr std::int64_t StreamSpan(std::uint32_t dataSize) {
    return static_cast<std::int64_t>(ChunkHeaderSize) + dataSize +
           (dataSize >= SmallestTwoChunkEntry ? static_cast<std::int64_t>(DisplacedByteCount) : 0);
}

// The header that opens an entry's data stream.
TChunkHeader FirstDataHeader(std::int32_t dataOffset, std::uint32_t dataSize);
// The second header of a two-chunk entry, written in place of content bytes 8192 to 8203.
TChunkHeader SecondDataHeader(std::uint32_t dataSize);

} // namespace qv
